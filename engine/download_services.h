// What a device download runs on besides its record: the link backend, the pacer, the stop and
// the image files.
#pragma once

#include <stop_token>

#include "download_observer.h"
#include "image_source.h"
#include "link_backend.h"
#include "pacer.h"

namespace kestrel {

struct DownloadServices {
    LinkBackend& links;
    Pacer& pacer;
    // A stop request ends the download: nothing more is written, files and link are closed.
    std::stop_token stop;
    // May be null.
    DownloadObserver* observer = nullptr;
    // Every image file the download reads comes from here; the front ends give the files they
    // checked and hold.
    const ImageSource& images = FileSystemImages();
};

}  // namespace kestrel
