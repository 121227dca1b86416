// An exception that escapes a key handler unwinds through Qt's own key
// propagation loop, which is built without exception cleanups: the guard
// pointer Qt keeps on the receiver there is never released, so its 16-byte
// reference count block outlives the widget. That is the price of the
// exception hook test, not a leak of the program; whether LeakSanitizer
// notices it depends on what later tests leave on the stack.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}
