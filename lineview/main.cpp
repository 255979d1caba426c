// kestrel-lineview: the line's live page, fed from its MQTT broker.
#include <string>
#include <vector>

#include "lineview/lineview_app.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kestrel::lineview::RunLineview(args);
}
