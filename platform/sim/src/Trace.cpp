// SPDX-License-Identifier: BSD-2-Clause
// The call trace and fault injection: every platform call passes through detail::Enter.
#include <D3D9Sim/Machine.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace sim {
namespace {

// Must stay a power of two, because Slot() masks with kTraceCapacity - 1.
constexpr size_t kTraceCapacity = size_t{1} << 16;  // the most recent calls kept
// This size and the next include the terminating NUL, so 199 and 79 characters are kept.
constexpr size_t kArgumentsSize = 200;              // longer argument texts are cut
constexpr size_t kOperationSize = 80;               // longer operation names are cut

// The operation's name is copied, not pointed at: the text may belong to a module that is
// unloaded before the trace is read (a FreeLibrary'd dxgi.dll).
struct Record {
    uint64_t sequence;
    char operation[kOperationSize];
    std::thread::id thread;
    char arguments[kArgumentsSize];
};

// Raw storage, so the ring costs nothing until calls are recorded.
alignas(Record) unsigned char ringStorage[sizeof(Record) * kTraceCapacity];
// Maps a sequence number to its place in the ring: 65536 shares slot 0 with sequence 0 and
// overwrites it. The caller holds traceMutex and reads only slots that Record() has filled.
Record& Slot(uint64_t sequence)
{
    return reinterpret_cast<Record*>(ringStorage)[sequence & (kTraceCapacity - 1)];
}

// Guards the ring's contents as well as the two counters below.
std::mutex traceMutex;
uint64_t nextSequence = 0;  // under traceMutex
uint64_t firstKept = 0;     // under traceMutex: the first sequence number Trace() reports
std::atomic<bool> traceEnabled{true};

struct ArmedFault {
    Fault fault;
    unsigned calls;  // calls of the operation seen since injection
};
std::mutex faultMutex;
std::vector<ArmedFault> faults;  // under faultMutex
// Mirrors faults.size(). It is written under faultMutex but read without it, so that CheckFaults
// can skip the lock while nothing is armed.
std::atomic<size_t> armedCount{0};

// A printf subset fast enough for every platform call: flags '-', '0', '#', a width, the length
// modifiers hh h l ll z j t and the conversions d i u x X p s c %. Returns the length written
// (cut to fit), or -1 for a format outside the subset, which the caller hands to vsnprintf.
class Formatter {
public:
    // The last byte is set aside for the terminating NUL, so size must be at least 1.
    Formatter(char* out, size_t size) : out(out), end(out + size - 1), at(out) {}

    // Copies plain characters and builds each conversion in a small buffer before Pad() writes it
    // out. On -1 some arguments are already consumed and the output is partial, so the caller has
    // to start again from its own copy of the argument list.
    int Format(const char* format, va_list args)
    {
        for (const char* f = format; *f != '\0'; ++f) {
            if (*f != '%') {
                Put(*f);
                continue;
            }
            ++f;
            bool left = false, zero = false, alternate = false;
            for (;; ++f) {
                if (*f == '-')
                    left = true;
                else if (*f == '0')
                    zero = true;
                else if (*f == '#')
                    alternate = true;
                else
                    break;
            }
            int width = 0;
            while (*f >= '0' && *f <= '9')
                width = width * 10 + (*f++ - '0');
            // A precision or a width taken from the arguments is outside the subset.
            if (*f == '.' || *f == '*')
                return -1;
            int length = 0;  // 0 int, 1 long, 2 long long, 3 size_t / intmax_t / ptrdiff_t
            if (*f == 'h') {
                ++f;
                if (*f == 'h')
                    ++f;
            } else if (*f == 'l') {
                ++f;
                length = 1;
                if (*f == 'l') {
                    ++f;
                    length = 2;
                }
            } else if (*f == 'z' || *f == 'j' || *f == 't') {
                ++f;
                length = 3;
            }
            // Filled from the back by Digits(). The longest 64-bit number takes 20 decimal digits,
            // and the sign or 0x is kept apart in prefix.
            char digits[24];
            char* d = digits + sizeof(digits);
            const char* prefix = "";
            switch (*f) {
                case 'd':
                case 'i': {
                    long long v = length == 0   ? va_arg(args, int)
                                  : length == 1 ? va_arg(args, long)
                                  : length == 2 ? va_arg(args, long long)
                                                : static_cast<long long>(va_arg(args, ptrdiff_t));
                    // Negating in unsigned arithmetic also works for the smallest long long, whose
                    // magnitude does not fit the signed type.
                    unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v) : v;
                    d = Digits(d, magnitude, 10, false);
                    if (v < 0)
                        prefix = "-";
                    break;
                }
                case 'u':
                case 'x':
                case 'X': {
                    unsigned long long v = length == 0   ? va_arg(args, unsigned)
                                           : length == 1 ? va_arg(args, unsigned long)
                                           : length == 2 ? va_arg(args, unsigned long long)
                                                         : static_cast<unsigned long long>(va_arg(args, size_t));
                    d = Digits(d, v, *f == 'u' ? 10 : 16, *f == 'X');
                    // As in printf, '#' adds no prefix to zero.
                    if (alternate && *f != 'u' && v != 0)
                        prefix = *f == 'x' ? "0x" : "0X";
                    break;
                }
                case 'p': {
                    void* v = va_arg(args, void*);
                    if (v == nullptr) {
                        Pad("(nil)", 5, "", width, left, false);
                        // Here and in the cases below, continue moves on to the next format
                        // character and so skips the Pad() call after the switch.
                        continue;
                    }
                    d = Digits(d, reinterpret_cast<uintptr_t>(v), 16, false);
                    prefix = "0x";
                    break;
                }
                case 's': {
                    const char* v = va_arg(args, const char*);
                    if (v == nullptr)
                        v = "(null)";
                    Pad(v, std::strlen(v), "", width, left, false);
                    continue;
                }
                case 'c':
                    *--d = static_cast<char>(va_arg(args, int));
                    break;
                case '%':
                    Put('%');
                    continue;
                default:
                    return -1;
            }
            Pad(d, digits + sizeof(digits) - d, prefix, width, left, zero);
        }
        *at = '\0';
        // The count of characters stored, unlike vsnprintf, which returns the length that the
        // whole text would have had.
        return static_cast<int>(at - out);
    }

private:
    static char* Digits(char* d, unsigned long long v, unsigned base, bool upper)
    {
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        // The loop body runs once even for 0, which gives "0" and not an empty text.
        do {
            *--d = set[v % base];
            v /= base;
        } while (v != 0);
        return d;
    }
    void Put(char c)
    {
        // Characters beyond the end are dropped silently; this one test keeps all output within
        // the buffer.
        if (at < end)
            *at++ = c;
    }
    // Zeros go between prefix and digits, spaces outside both: 0x1f under "%#06x" has 2 digits and
    // a 2-character prefix, so 2 zeros are filled in and the result is 0x001f. With '-' the zero
    // flag has no effect.
    void Pad(const char* text, size_t length, const char* prefix, int width, bool left, bool zero)
    {
        size_t prefixLength = std::strlen(prefix);
        size_t used = length + prefixLength;
        size_t fill = width > 0 && static_cast<size_t>(width) > used ? width - used : 0;
        if (!left && !zero)
            for (size_t i = 0; i < fill; ++i)
                Put(' ');
        for (size_t i = 0; i < prefixLength; ++i)
            Put(prefix[i]);
        if (!left && zero)
            for (size_t i = 0; i < fill; ++i)
                Put('0');
        for (size_t i = 0; i < length; ++i)
            Put(text[i]);
        if (left)
            for (size_t i = 0; i < fill; ++i)
                Put(' ');
    }

    char* out;
    char* end;
    char* at;
};

}  // namespace

void InjectFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(faultMutex);
    // The count starts at 0, so a fault's nth is relative to its injection, not to the start of
    // the process.
    faults.push_back(ArmedFault{fault, 0});
    armedCount.store(faults.size(), std::memory_order_release);
}

void ClearFaults()
{
    std::lock_guard<std::mutex> lock(faultMutex);
    faults.clear();
    armedCount.store(0, std::memory_order_release);
}

std::vector<Call> Trace()
{
    std::lock_guard<std::mutex> lock(traceMutex);
    // The start is the later of the last ClearTrace() and the oldest record not yet overwritten:
    // with nextSequence at 65546 and nothing cleared, it is 10. The test before the subtraction
    // keeps the unsigned value from wrapping.
    uint64_t first = std::max(firstKept, nextSequence > kTraceCapacity ? nextSequence - kTraceCapacity : 0);
    std::vector<Call> calls;
    calls.reserve(nextSequence - first);
    for (uint64_t s = first; s < nextSequence; ++s) {
        const Record& r = Slot(s);
        calls.push_back(Call{r.sequence, r.operation, r.arguments, r.thread});
    }
    return calls;
}

void ClearTrace()
{
    std::lock_guard<std::mutex> lock(traceMutex);
    // Only the starting point moves. Sequence numbers run on after a clear, and the old records
    // stay in the ring until they are overwritten.
    firstKept = nextSequence;
}

void SetTraceEnabled(bool enabled)
{
    traceEnabled.store(enabled, std::memory_order_relaxed);
}

namespace detail {

namespace {

// `length` excludes the NUL and must be below kArgumentsSize, since it is not checked here; both
// Enter() overloads keep to that.
void Record(const char* operation, const char* arguments, size_t length)
{
    std::thread::id thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(traceMutex);
    // Placement new starts a Record's lifetime in the raw storage, replacing the oldest one once
    // the ring is full. The qualified name is needed because this function hides the struct.
    sim::Record* record = new (&Slot(nextSequence)) sim::Record;
    record->sequence = nextSequence++;
    const size_t operationLength = std::min(std::strlen(operation), kOperationSize - 1);
    std::memcpy(record->operation, operation, operationLength);
    record->operation[operationLength] = '\0';
    record->thread = thread;
    std::memcpy(record->arguments, arguments, length);
    record->arguments[length] = '\0';
}

Injected CheckFaults(const char* operation)
{
    // Comes before the early return, so it runs for each call whether or not a fault is armed or
    // tracing is on.
    CountCall();
    Injected result{false, S_OK, 0, false};
    if (armedCount.load(std::memory_order_acquire) == 0)
        return result;

    std::lock_guard<std::mutex> lock(faultMutex);
    for (ArmedFault& armed : faults) {
        if (armed.fault.operation != operation)
            continue;
        // Each matching fault counts the call, even when an earlier one has already decided the
        // result. Two faults with nth 1 are thus both spent by the same call, and the one injected
        // first is answered.
        ++armed.calls;
        // An nth of 0 fires on each call and stays armed until ClearFaults(); an nth of 3 lets two
        // calls pass, fires on the third and is then erased.
        bool fires = armed.fault.nth == 0 || armed.calls == armed.fault.nth;
        if (fires && !result.fail)
            result = Injected{true, armed.fault.hr, armed.fault.lastError, armed.fault.withResult};
    }
    // A fault for the nth call is spent once that call has been seen.
    faults.erase(
        std::remove_if(
            faults.begin(), faults.end(),
            [](const ArmedFault& a) { return a.fault.nth != 0 && a.calls >= a.fault.nth; }),
        faults.end());
    armedCount.store(faults.size(), std::memory_order_release);
    return result;
}

}  // namespace

// The call is recorded before faults are looked up, so a call that is made to fail still appears
// in the trace.
Injected Enter(const char* operation, const char* format, ...)
{
    if (traceEnabled.load(std::memory_order_relaxed)) {
        // Formatting happens outside the lock; only the copy into the ring is serialised.
        char arguments[kArgumentsSize];
        va_list args;
        va_start(args, format);
        // Formatter uses up args, so the vsnprintf fallback needs a list that is still at the
        // first argument.
        va_list again;
        va_copy(again, args);
        int length = Formatter(arguments, sizeof(arguments)).Format(format, args);
        if (length < 0)
            length = std::vsnprintf(arguments, sizeof(arguments), format, again);
        va_end(again);
        va_end(args);
        // vsnprintf returns the uncut length, which may exceed the buffer, so it is clamped to
        // 199. A formatting error is recorded as empty arguments.
        Record(operation, arguments, length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof(arguments) - 1));
    }
    return CheckFaults(operation);
}

bool TraceEnabled()
{
    return traceEnabled.load(std::memory_order_relaxed);
}

Injected Enter(const char* operation)
{
    if (traceEnabled.load(std::memory_order_relaxed))
        Record(operation, "", 0);
    return CheckFaults(operation);
}

}  // namespace detail
}  // namespace sim
