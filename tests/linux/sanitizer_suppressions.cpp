// SPDX-License-Identifier: Apache-2.0
// umockdev's testbed thread takes its work through GLib's own queues and
// futex-based locks, which ThreadSanitizer cannot see; what it reports from
// inside those two libraries is theirs. (The preload library is left
// reported: the tests keep to one back-end call at a time for it.)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libumockdev.so\n";
}
