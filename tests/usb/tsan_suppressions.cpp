// ThreadSanitizer: GLib locks with futexes that it cannot see, so it reports races inside umockdev
// and GLib on the emulation's own threads. Those are suppressed; reports whose stacks hold only our
// code and libusb (the download, transfer and event threads) are not.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libumockdev.so\n"
           "race:libumockdev-preload.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n";
}
