// The downloads of one batch as kestrel-cli follows them: progress, reply-limit stops and signals.
#pragma once

#include "cli/console.h"
#include "cli/signal_watch.h"
#include "engine/held_images.h"
#include "engine/owner.h"
#include "engine/pacer.h"
#include "run/download_run.h"

namespace kestrel::cli {

struct BatchLoopParts {
    // The front end's owner, whose slots the devices are sent.
    const Owner& owner;
    Console& console;
    SignalWatch& signals;
    Pacer& pacer;
    // The devices already added to it.
    run::DownloadRun& run;
    // The image files checked and held: every device reads its copy from here.
    std::shared_ptr<const HeldImages> images;
};

// Starts the run's devices and follows them until every thread has returned, showing progress
// and the devices the reply limit stops; stops them all on SIGINT, SIGTERM or SIGHUP. Returns
// false when a signal stopped them.
bool RunBatchLoop(const BatchLoopParts& parts);

}  // namespace kestrel::cli
