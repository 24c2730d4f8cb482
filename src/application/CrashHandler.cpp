/*
 * Installs handlers for a fixed set of fatal signals. On a crash they write a plain-text dump
 * (registers, backtrace, memory map) into a private folder, fill a report template, then raise the
 * signal again under the previous action. Everything the handler reads sits in fixed-size buffers
 * of one global State, filled ahead of time by InstallCrashHandler and SetReportTemplate, so the
 * handler formats with write-based helpers instead of heap-backed strings. InstallCrashHandler
 * must run first: it opens the dump folder, caches version and timezone offset, primes backtrace
 * and gives the calling thread its alternate stack; other threads call PrepareThread. Outside
 * signals, RecordException feeds the same record, the code table turns it into text, and
 * WriteDumpNow dumps on demand.
 */
#include "CrashHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace CrashHandler {
namespace {

// Signals the handler takes over; each previous action is saved in State::previous under its
// signal number and put back by RemoveCrashHandler.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// Size of the per-thread alternate signal stack, so the handler can still run after a stack
// overflow has used up the thread's own stack.
constexpr size_t AltStackSize = 64 * 1024;
// Window for IsRecentException: a record counts as recent while its monotonic counter is less than
// 0.9 s old.
constexpr int64_t RecentMicroseconds = 900000;

// Pairs a code with the short name used by GetExceptionName and the longer description used in
// reports and by GetExceptionDescription.
struct CodeText
{
    uint32_t code;
    const char *name;
    const char *description;
};
// clang-format off
constexpr CodeText Table[] = {
    {0x80000001, "Guard Page", "Guard Page Exception"},
    {0x80000002, "Datatype Misalignment", "The thread attempted to read or write data that is misaligned on hardware that does not provide alignment. For example, 16-bit values must be aligned on 2-byte boundaries, 32-bit values on 4-byte boundaries, and so on"},
    {0x80000003, "Breakpoint", "A breakpoint was encountered"},
    {0x80000004, "Single Step", "A trace trap or other single-instruction mechanism signaled that one instruction has been executed"},
    {0xC0000005, "Access Violation", "The thread attempted to read from or write to a virtual address for which it does not have the appropriate access"},
    {0xC0000006, "In Page Error", "The thread tried to access a page that was not present, and the system was unable to load the page. For example, this exception might occur if a network connection is lost while running a program over the network"},
    {0xC0000008, "Invalid Handle", "Invalid Handle Exception"},
    {0xC0000017, "No Memory", "The allocation attempt failed because of a lack of available memory or heap corruption."},
    {0xC000001D, "Illegal Instruction", "The thread tried to execute an invalid instruction"},
    {0xC0000025, "Noncontinuable Exception", "The thread attempted to continue execution after a noncontinuable exception occurred"},
    {0xC0000026, "Invalid Disposition", "An exception handler returned an invalid disposition to the exception dispatcher. Programmers using a high-level language such as C should never encounter this exception"},
    {0xC000008C, "Array Bounds Exceeded", "The thread attempted to access an array element that is out of bounds, and the underlying hardware supports bounds checking"},
    {0xC000008D, "Float Denormal Operand", "One of the operands in a floating-point operation is denormal. A denormal value is one that is too small to represent as a standard floating-point value"},
    {0xC000008E, "Float Divide by Zero", "The thread attempted to divide a floating-point value by a floating-point divisor of zero"},
    {0xC000008F, "Float Inexact Result", "The result of a floating-point operation cannot be represented exactly as a decimal fraction"},
    {0xC0000090, "Float Invalid Operation", "This exception represents any floating-point exception not included in this list"},
    {0xC0000091, "Float Overflow", "The exponent of a floating-point operation is greater than the magnitude allowed by the corresponding type"},
    {0xC0000092, "Float Stack Check", "The stack overflowed or underflowed as the result of a floating-point operation"},
    {0xC0000093, "Float Underflow", "The exponent of a floating-point operation is less than the magnitude allowed by the corresponding type"},
    {0xC0000094, "Integer Divide by Zero", "The thread attempted to divide an integer value by an integer divisor of zero"},
    {0xC0000095, "Integer Overflow", "The result of an integer operation caused a carry out of the most significant bit of the result"},
    {0xC0000096, "Privileged Instruction", "The thread attempted to execute an instruction whose operation is not allowed in the current machine mode"},
    {0xC00000FD, "Stack Overflow", "The thread used up its stack"},
    {0xE06D7363, "Microsoft C++ Exception", "Microsoft C++ Exception"},
};
// clang-format on

const CodeText *Find(uint32_t code)
{
    // Linear search; the first entry with a matching code wins, and an unknown code gives null,
    // which callers turn into a hex fallback.
    for (const CodeText &t : Table) {
        if (t.code == code)
            return &t;
    }
    return nullptr;
}

// What the last install found of the dump folder (not read by the handler).
QMutex g_folderNoteMutex;
// Written by InstallCrashHandler under g_folderNoteMutex and read by DumpFolderNote; stays empty
// when the folder was already private.
QString g_folderNote;

// Holds everything the signal handler reads or writes in fixed arrays inside a global, so nothing
// is allocated at crash time; every text is NUL-terminated and cut to fit by CopyText or Buf.
struct State
{
    // installed guards against double installation and double removal; enabled only gates
    // RecordException, not the signal handler.
    std::atomic<bool> installed{false};
    std::atomic<bool> enabled{false};
    // The latest exception, from either the handler or RecordException; LastException,
    // GetExceptionText and WriteDumpNow copy it whole.
    ExceptionRecord last;
    char dumpFolder[1024] = {};
    // The dump folder, opened once it was found private: dumps are made in
    // it by name, so nothing can swap a path under them later.
    int dumpFd = -1;
    // Used both in the dump header and as the first part of the dump file name.
    char version[64] = {};
    // Seconds east of UTC, taken once at install, added to time() so dump names show local time
    // without calling localtime in the handler; UTC+2 gives 7200.
    long tzOffset = 0;
    // Full path of the last dump, built in place by WriteDump and emptied when creating the file
    // fails.
    char lastDump[1280] = {};
    // Previous action per signal number, restored before re-raising and on removal.
    struct sigaction previous[NSIG] = {};
    // The pending report's template; `updating` keeps a crash from reading it half-written.
    std::atomic<bool> updating{false};
    // An empty reportPath means no template was set, and WriteReport does nothing.
    char reportPath[1024] = {};
    char reportTmp[1040] = {};
    // Template text written verbatim before and after the generated exception element; longer
    // input is cut by CopyText.
    char before[16384] = {};
    // Stored HTML-escaped; when empty, _UNDEF_ is written instead.
    char passport[256] = {};
    char after[2048] = {};
    char reportVersion[64] = {};
};

State g_state;
// Serializes SetReportTemplate callers; the signal handler never takes it and checks the updating
// flag instead.
QMutex g_templateMutex;

// Monotonic microseconds, so the recency check is unaffected by wall-clock changes.
int64_t MonotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// --- async-signal-safe output -----------------------------------------------

struct Out
{
    // Every method writes straight to this descriptor with write(2), unbuffered, so output already
    // written survives if a later step fails.
    int fd;
    void Str(const char *s) const
    {
        if (s)
            Bytes(s, strlen(s));
    }
    // Retries short writes until all n bytes are out, and stops silently on an error or a
    // zero-byte write.
    void Bytes(const char *p, size_t n) const
    {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w <= 0)
                return;
            p += w;
            n -= size_t(w);
        }
    }
    // Digits are built right to left in a buffer that holds any 64-bit value, with no leading
    // zeros and no 0x prefix; 0xC0000005 prints C0000005, or lowercase with upper false.
    void Hex(uint64_t v, bool upper = true) const
    {
        char buf[17];
        int i = 16;
        buf[i] = 0;
        const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            buf[--i] = digits[v & 0xF];
            v >>= 4;
        } while (v && i > 0);
        Str(buf + i);
    }
    void Dec(int64_t v, int width = 0) const
    {
        char buf[24];
        int i = 23;
        buf[i] = 0;
        const bool negative = v < 0;
        // Negates as -(v+1)+1 in unsigned so the most negative value does not overflow: -5 becomes
        // 4, then 5.
        uint64_t u = negative ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
        do {
            buf[--i] = char('0' + u % 10);
            u /= 10;
        } while (u && i > 1);
        // Zero-pads to width digits before the sign is added, so -7 with width 3 prints -007.
        while (23 - i < width && i > 1)
            buf[--i] = '0';
        if (negative)
            buf[--i] = '-';
        Str(buf + i);
    }
};

// Formats into a fixed buffer (for the dump's path).
struct Buf
{
    // Str stops one byte short of cap, so the text is always NUL-terminated and longer input is
    // silently cut.
    char *p;
    size_t cap;
    size_t len = 0;
    void Str(const char *s)
    {
        while (*s && len + 1 < cap)
            p[len++] = *s++;
        p[len] = 0;
    }
    void Dec(int64_t v, int width = 0)
    {
        char tmp[24];
        int i = 23;
        tmp[i] = 0;
        // Negative values print as 0; callers pass only date and time parts, pid and thread id.
        uint64_t u = v < 0 ? 0 : uint64_t(v);
        do {
            tmp[--i] = char('0' + u % 10);
            u /= 10;
        } while (u && i > 0);
        // Pads to width digits, so month 3 with width 2 becomes 03.
        while (23 - i < width && i > 0)
            tmp[--i] = '0';
        Str(tmp + i);
    }
};

// Civil date of a day count since 1970-01-01.
void CivilFromDays(int64_t z, int &y, int &m, int &d)
{
    // Moves day 0 to the start of a March-based year so the leap day falls last. It then splits
    // the count into 400-year eras of 146097 days, the year of the era, the day of the year and a
    // March-based month, and converts back to January-based months.
    z += 719468;
    // Floor division, so negative day counts land in the previous era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the next calendar year in the March-based count.
    y = int(yy + (m <= 2));
}

// Shared by the signal handler and RecordException. time is refreshed on every call, but a repeat
// of the same code only bumps repeat and keeps the first occurrence's counter and address. Codes
// A, A, B leave repeat at 1 with A's first address, then 0 with B's.
void RecordNow(uint32_t code, uint64_t address)
{
    State &s = g_state;
    s.last.time = int64_t(::time(nullptr));
    if (code == s.last.code) {
        if (++s.last.repeat != 0)
            return;
    } else {
        s.last.repeat = 0;
    }
    s.last.counter = MonotonicMicros();
    s.last.code = code;
    s.last.address = address;
}

// Prefers the program counter from the signal context on x86-64 and AArch64. Otherwise, or without
// a context as in WriteDumpNow, it falls back to si_addr, and to 0 when info is null too.
uint64_t InstructionAddress(const siginfo_t *info, void *context)
{
#if defined(__x86_64__)
    if (context)
        return uint64_t(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context)
        return uint64_t(static_cast<ucontext_t *>(context)->uc_mcontext.pc);
#endif
    return uint64_t(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
}

void WriteRegisters(const Out &out, void *context)
{
#if defined(__x86_64__)
    if (!context)
        return;
    // Listed in the order of glibc's x86-64 gregs indices, so names[i] labels gregs[i]; the loop
    // stops at the shorter of the two.
    static const char *const names[] = {"r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "rdi", "rsi", "rbp",
                                        "rbx", "rdx", "rax", "rcx", "rsp", "rip", "efl", "csgsfs", "err", "trapno",
                                        "oldmask", "cr2"};
    const auto &g = static_cast<ucontext_t *>(context)->uc_mcontext.gregs;
    for (int i = 0; i < NGREG && i < int(sizeof(names) / sizeof(names[0])); ++i) {
        out.Str(names[i]);
        out.Str(" = 0x");
        out.Hex(uint64_t(g[i]), false);
        out.Str("\n");
    }
#else
    (void)out;
    (void)context;
#endif
}

// Writes one dump into the opened folder and leaves its path in lastDump. Returns false when no
// folder is open, the file cannot be created or close fails. WriteDumpNow calls it with sig 0 and
// null info and context, so the signal fields print 0 and no registers are written.
bool WriteDump(int sig, const siginfo_t *info, void *context, uint32_t code, uint64_t address)
{
    State &s = g_state;
    const int64_t now = int64_t(::time(nullptr)) + s.tzOffset;
    int y, mo, d;
    // Floor division keeps negative local times on the right day, and secs is the non-negative
    // time of day; now = 90061 gives day 1 and secs 3661, written as 010101.
    CivilFromDays(now >= 0 ? now / 86400 : (now - 86399) / 86400, y, mo, d);
    const int64_t secs = ((now % 86400) + 86400) % 86400;

    // No private folder was opened at install, so nothing is written and lastDump keeps its old
    // value.
    if (s.dumpFd < 0)
        return false;
    Buf path{s.lastDump, sizeof(s.lastDump)};
    path.Str(s.dumpFolder);
    path.Str("/");
    // Offset of the file name inside lastDump, given to openat relative to dumpFd instead of
    // reopening the folder by path.
    const size_t nameAt = path.len;
    path.Str(s.version);
    path.Str("-");
    path.Dec(y, 4);
    path.Dec(mo, 2);
    path.Dec(d, 2);
    path.Str("-");
    path.Dec(secs / 3600, 2);
    path.Dec(secs / 60 % 60, 2);
    path.Dec(secs % 60, 2);
    path.Str("-");
    path.Dec(::getpid());
    path.Str("-");
    path.Dec(long(::syscall(SYS_gettid)));
    // Name is version-YYYYMMDD-HHMMSS-pid-tid.dmp, so crashes of different threads in the same
    // second get different files.
    path.Str(".dmp");

    // Always a new file: never one that is there already, nor through a link.
    const int fd = ::openat(s.dumpFd, s.lastDump + nameAt, O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        s.lastDump[0] = 0;
        return false;
    }
    const Out out{fd};
    out.Str("Korvant crash dump\nversion: ");
    out.Str(s.version);
    out.Str("\nsignal: ");
    out.Dec(sig);
    out.Str("\nsignal code: ");
    out.Dec(info ? info->si_code : 0);
    out.Str("\nexception code: ");
    out.Hex(code);
    out.Str("\naddress: 0x");
    out.Hex(address, false);
    out.Str("\nfault address: 0x");
    out.Hex(uint64_t(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)), false);
    out.Str("\nprocess: ");
    out.Dec(::getpid());
    out.Str("\nthread: ");
    out.Dec(long(::syscall(SYS_gettid)));
    out.Str("\n\nregisters:\n");
    WriteRegisters(out, context);
    out.Str("\nbacktrace:\n");
    void *frames[64];
    // backtrace_symbols_fd writes straight to fd without allocating, unlike backtrace_symbols; at
    // most 64 frames are kept.
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    out.Str("\nmemory map:\n");
    // The raw memory map lets backtrace addresses be matched to loaded libraries; if it cannot be
    // opened, the section stays empty.
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buf[4096];
        ssize_t r;
        while ((r = ::read(maps, buf, sizeof(buf))) > 0)
            out.Bytes(buf, size_t(r));
        ::close(maps);
    }
    // Only the result of close decides success, since Out drops earlier write errors.
    return ::close(fd) == 0;
}

// Fills the template from SetReportTemplate with an exception element and publishes it at
// reportPath. Skipped when no template is set or when the crash comes while SetReportTemplate is
// copying, so a half-updated template is never written.
void WriteReport(uint32_t code, uint64_t address)
{
    State &s = g_state;
    if (!s.reportPath[0] || s.updating.load())
        return;
    // A file left there (or a link put there) is removed, never written through.
    ::unlink(s.reportTmp);
    const int fd = ::open(s.reportTmp, O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const Out out{fd};
    out.Str(s.before);
    out.Str("<exception><code>");
    out.Hex(code);
    out.Str("</code><address>");
    out.Hex(address);
    out.Str("</address><time>");
    // Code, address and time all go out as uppercase hex without 0x; time is the seconds value set
    // by the latest RecordNow.
    out.Hex(uint64_t(s.last.time));
    out.Str("</time><version>");
    out.Str(s.reportVersion);
    out.Str("</version><passport_id>");
    out.Str(s.passport[0] ? s.passport : "_UNDEF_");
    out.Str("</passport_id><error_msg>unexpected error ");
    // Known codes give name and description; any other code gives its lowercase hex and a generic
    // text.
    if (const CodeText *t = Find(code)) {
        out.Str(t->name);
        out.Str("\n");
        out.Str(t->description);
    } else {
        out.Str("0x");
        out.Hex(code, false);
        out.Str("\nUnknown Exception");
    }
    out.Str("\r\n</error_msg></exception>");
    out.Str(s.after);
    out.Str("\n");
    ::close(fd);
    // A pending report is never replaced: link fails when one exists and the
    // new one is held back.
    ::link(s.reportTmp, s.reportPath);
    ::unlink(s.reportTmp);
}

// Declared ahead because the stack bound it reads is defined further down, next to the alternate
// stack.
bool IsStackOverflow(const siginfo_t *info);

// Runs on the alternate stack (SA_ONSTACK) when PrepareThread was called on the crashing thread.
// The record comes first, then the dump, then the report; only then is the previous action
// restored and the signal raised again, so the process ends under its original disposition. A
// SIGSEGV near the stack bottom is reported as a stack overflow, not an access violation.
void OnFatalSignal(int sig, siginfo_t *info, void *context)
{
    const uint32_t code = sig == SIGSEGV && IsStackOverflow(info) ? StackOverflow : CodeForSignal(sig, info ? info->si_code : 0);
    const uint64_t address = InstructionAddress(info, context);
    RecordNow(code, address);
    WriteDump(sig, info, context, code, address);
    WriteReport(code, address);
    // Let the process end as it would have without us.
    ::sigaction(sig, &g_state.previous[sig], nullptr);
    // An ignored or default previous action becomes SIG_DFL, so an ignored fatal signal still ends
    // the process. A custom previous handler stays and gets the raised signal once this handler
    // returns, since the signal is blocked while it runs.
    if (g_state.previous[sig].sa_handler == SIG_IGN || g_state.previous[sig].sa_handler == SIG_DFL) {
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        ::sigaction(sig, &dfl, nullptr);
    }
    ::raise(sig);
}

// Copies at most cap - 1 bytes and always terminates, cutting longer input; cap must be at least
// 1.
void CopyText(char *dst, size_t cap, const QByteArray &src)
{
    const size_t n = std::min(cap - 1, size_t(src.size()));
    memcpy(dst, src.constData(), n);
    dst[n] = 0;
}

// Owns the thread's alternate signal stack; at thread exit the destructor disables it before
// freeing the memory, so the kernel is not left pointing at freed memory.
struct AltStack
{
    void *memory = nullptr;
    ~AltStack()
    {
        if (!memory)
            return;
        stack_t ss = {};
        ss.ss_flags = SS_DISABLE;
        ::sigaltstack(&ss, nullptr);
        free(memory);
    }
};
thread_local AltStack t_altStack;
// The lowest address of this thread's stack: a fault just below it is a stack overflow.
thread_local uintptr_t t_stackLow = 0;

// Takes the lowest address of the calling thread's stack from its pthread attributes; on failure
// t_stackLow stays 0 and IsStackOverflow answers false.
void NoteStackBounds()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0)
        t_stackLow = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attr);
}

bool IsStackOverflow(const siginfo_t *info)
{
    constexpr uintptr_t Margin = 256 * 1024;
    const uintptr_t fault = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
    // A fault within 256 KiB on either side of the stack bottom counts, which covers the guard
    // page and a large frame that skips past it; adding Margin to fault avoids subtracting below
    // zero. With low 0x7000000, a fault at 0x6FFF000 lies 4 KiB below and counts.
    return t_stackLow != 0 && fault + Margin >= t_stackLow && fault < t_stackLow + Margin;
}

// The member's own folder, owner-only: a link, or a folder of another user,
// is refused (-1) and no dump is written; a folder of the member's own left
// open to others (an older version, a umask) is made private again. `note`
// says what was found, for the log.
int OpenPrivateFolder(const QString &path, QString *note)
{
    // Creates the parent folders, then the folder itself with mode 0700; mkdir failing on an
    // existing folder is ignored because the open and checks below decide.
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700);
    // O_NOFOLLOW makes a symlink fail to open; errno is saved before lstat can change it, and
    // lstat then tells a link from any other failure.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st = {};
        if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            *note = QStringLiteral("the crash dump folder %1 is a link: it is not followed, and no crash dump is "
                                   "written until it is removed")
                        .arg(path);
        else
            *note = QStringLiteral("the crash dump folder %1 cannot be opened (%2): no crash dump is written")
                        .arg(path, QString::fromLocal8Bit(strerror(error)));
        return -1;
    }
    struct stat st = {};
    // Checks the opened descriptor, not the path, so type and owner are those of the folder dumps
    // will be created in.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        *note = QStringLiteral("the crash dump folder %1 belongs to another user: no crash dump is written until it "
                               "is removed")
                    .arg(path);
        return -1;
    }
    // Any group or other bit counts as open; mode 0755 is noted as 0755 and changed to 0700.
    if ((st.st_mode & 077) != 0) {
        // Made private through the descriptor opened above: the folder
        // checked is the one changed.
        if (::fchmod(fd, 0700) != 0) {
            ::close(fd);
            *note = QStringLiteral("the crash dump folder %1 is open to others (%2) and could not be made private: "
                                   "no crash dump is written")
                        .arg(path)
                        .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
            return -1;
        }
        *note = QStringLiteral("the crash dump folder %1 was open to others (%2): it was made private (0700)")
                    .arg(path)
                    .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    }
    // The caller owns the descriptor; InstallCrashHandler closes an earlier one before storing the
    // new one.
    return fd;
}

// A core file would hold the keys, the password and opened cards. The limit
// (hard too, so no child raises it again) rather than PR_SET_DUMPABLE: that
// would also keep a debugger from attaching and stop the leak checker,
// which stops the process's threads through ptrace.
void DisableCoreDumps()
{
    // Soft and hard limit both 0.
    const rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

} // namespace

// Call on each thread whose crashes should be handled after a stack overflow; repeat calls on the
// same thread do nothing. Without it, or if malloc fails, the handler runs on the thread's normal
// stack.
void PrepareThread()
{
    if (t_altStack.memory)
        return;
    NoteStackBounds();
    t_altStack.memory = malloc(AltStackSize);
    if (!t_altStack.memory)
        return;
    stack_t ss = {};
    ss.ss_sp = t_altStack.memory;
    ss.ss_size = AltStackSize;
    ::sigaltstack(&ss, nullptr);
}

// Prepares everything the handler reads before any handler is set, and returns at once while
// installed. The dump folder is appName/crash under the generic cache location; when it is
// refused, dumpFolder stays empty and dumpFd stays -1, so no dump is written.
void InstallCrashHandler(const QString &appName, const QString &version)
{
    State &s = g_state;
    if (s.installed.load())
        return;
    // Clears any earlier record, including one left from before a removal.
    s.last = {};
    DisableCoreDumps();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString folder = cache + u'/' + appName + QStringLiteral("/crash");
    if (s.dumpFd >= 0)
        ::close(s.dumpFd);
    QString note;
    s.dumpFd = OpenPrivateFolder(folder, &note);
    {
        QMutexLocker lock(&g_folderNoteMutex);
        g_folderNote = note;
    }
    CopyText(s.dumpFolder, sizeof(s.dumpFolder), s.dumpFd >= 0 ? QFile::encodeName(folder) : QByteArray());
    CopyText(s.version, sizeof(s.version), version.toUtf8());
    const time_t now = ::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Taken once, so a later timezone or daylight-saving change does not show in dump names.
    s.tzOffset = local.tm_gmtoff;
    // glibc loads its unwinder on the first call; never let that happen in the handler.
    void *frames[2];
    ::backtrace(frames, 2);

    PrepareThread();
    struct sigaction sa = {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // SA_SIGINFO gives OnFatalSignal info and context; the empty sa_mask blocks only the signal
    // being handled while the handler runs.
    for (int sig : FatalSignals)
        ::sigaction(sig, &sa, &s.previous[sig]);
    // Set only after every handler is in place, so IsInstalled does not report true early.
    s.installed = true;
    s.enabled = true;
}

// Puts back the saved actions; the folder descriptor, template and enabled flag are left as they
// are.
void RemoveCrashHandler()
{
    State &s = g_state;
    if (!s.installed.exchange(false))
        return;
    for (int sig : FatalSignals)
        ::sigaction(sig, &s.previous[sig], nullptr);
}

bool IsInstalled()
{
    return g_state.installed.load();
}

// Lets code outside the signal path feed the same record; ignored while recording is disabled.
void RecordException(uint32_t code, uint64_t address)
{
    if (!g_state.enabled.load())
        return;
    RecordNow(code, address);
}

bool IsRecentException()
{
    // A counter of 0 means nothing was recorded since the last reset.
    const int64_t counter = g_state.last.counter;
    return counter != 0 && double(MonotonicMicros() - counter) < double(RecentMicroseconds);
}

void EnableExceptionRecording()
{
    g_state.enabled = true;
}

void DisableExceptionRecording()
{
    g_state.enabled = false;
}

ExceptionRecord LastException()
{
    return g_state.last;
}

void ForgetLastException()
{
    g_state.last = {};
}

QString GetExceptionText()
{
    // Works on a copy of the record; the address prints as uppercase hex without prefix, and an
    // unknown code as 0x plus lowercase hex.
    const ExceptionRecord r = g_state.last;
    return QStringLiteral("Exception: %1 \n at address:  %2")
        .arg(GetExceptionName(r.code), QString::number(r.address, 16).toUpper());
}


QString GetExceptionName(uint32_t code)
{
    const CodeText *t = Find(code);
    return t ? QString::fromLatin1(t->name) : QStringLiteral("0x") + QString::number(code, 16);
}

QString GetExceptionDescription(uint32_t code)
{
    const CodeText *t = Find(code);
    return t ? QString::fromLatin1(t->description) : QStringLiteral("Unknown Exception");
}

// Maps a signal and its si_code to a table code. SIGSEGV is always an access violation here, since
// the stack-overflow case is decided by the caller, and a signal outside the handled set gives 0.
uint32_t CodeForSignal(int signal, int siCode)
{
    switch (signal) {
    case SIGSEGV: return AccessViolation;
    case SIGBUS: return siCode == BUS_ADRALN ? DatatypeMisalignment : InPageError;
    case SIGILL: return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? PrivilegedInstruction : IllegalInstruction;
    case SIGTRAP: return siCode == TRAP_TRACE ? SingleStep : Breakpoint;
    case SIGABRT: return NoncontinuableException;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV: return IntegerDivideByZero;
        case FPE_INTOVF: return IntegerOverflow;
        case FPE_FLTDIV: return FloatDivideByZero;
        case FPE_FLTOVF: return FloatOverflow;
        case FPE_FLTUND: return FloatUnderflow;
        case FPE_FLTRES: return FloatInexactResult;
        // Subscript out of range maps to the array-bounds code; FPE codes not listed, such as
        // FPE_FLTINV, fall to FloatInvalidOperation.
        case FPE_FLTSUB: return ArrayBoundsExceeded;
        default: return FloatInvalidOperation;
        }
    default: return 0;
    }
}

QString DumpFolderNote()
{
    QMutexLocker lock(&g_folderNoteMutex);
    return g_folderNote;
}

// Empty when the folder was refused at install.
QString DumpFolder()
{
    return QString::fromUtf8(g_state.dumpFolder);
}

// Empty until a dump is written, and again after a dump file could not be created.
QString LastDumpPath()
{
    return QString::fromUtf8(g_state.lastDump);
}

// Writes a dump on demand with the last recorded code and address but no signal or registers;
// returns its path, or empty when no folder is open or writing fails.
QString WriteDumpNow()
{
    if (g_state.dumpFd < 0)
        return {};
    const ExceptionRecord r = g_state.last;
    return WriteDump(0, nullptr, nullptr, r.code, r.address) ? LastDumpPath() : QString();
}

// Replaces the report template under the mutex, with updating raised around the copies so a crash
// mid-update skips the report. Version and passport are HTML-escaped; before and after are copied
// as given.
void SetReportTemplate(const QString &reportPath, const QByteArray &beforeException, const QByteArray &version,
                       const QByteArray &passportId, const QByteArray &afterException)
{
    QMutexLocker lock(&g_templateMutex);
    State &s = g_state;
    s.updating = true;
    CopyText(s.reportPath, sizeof(s.reportPath), QFile::encodeName(reportPath));
    // reportTmp is 16 bytes longer than reportPath, so even a path cut to full length still fits
    // its .tmp suffix.
    CopyText(s.reportTmp, sizeof(s.reportTmp), QFile::encodeName(reportPath) + ".tmp");
    CopyText(s.before, sizeof(s.before), beforeException);
    CopyText(s.reportVersion, sizeof(s.reportVersion), QString::fromUtf8(version).toHtmlEscaped().toUtf8());
    CopyText(s.passport, sizeof(s.passport), QString::fromUtf8(passportId).toHtmlEscaped().toUtf8());
    CopyText(s.after, sizeof(s.after), afterException);
    s.updating = false;
}

} // namespace CrashHandler
