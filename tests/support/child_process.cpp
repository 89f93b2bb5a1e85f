/*
 * Runs a program with its standard input, output and errors on pipes and gathers what it writes.
 * start spawns it and keeps the parent's ends of the pipes. pump is the one reader: it appends to
 * output_ and errors_ and closes each pipe when it reaches its end. readLine and waitForFinished
 * call pump in short slices so their deadlines get checked. reap collects the exit status once the
 * process has ended, and kill and the destructor collect it after SIGKILL; run chains these for a
 * program that needs no input.
 */
#include "support/child_process.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace korv::test {
namespace {

// Leaves fd at -1, so a second close, as the destructor does after closeInput, does nothing.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
    kill();
    closeFd(input_);
    closeFd(outputPipe_);
    closeFd(errorPipe_);
}

bool ChildProcess::start(const QString& program, const QStringList& arguments) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps every pipe end out of the program; only the copies dup2 makes on 0, 1 and 2
    // survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : arguments) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // Pointers are taken only once words is complete, and words outlives the spawn, so every argv
    // entry stays valid.
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    const int failed = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent closed its copies of the write ends above, so a read sees the end once the
    // program closes its own.
    input_ = in[1];
    outputPipe_ = out[0];
    errorPipe_ = err[0];
    // On failure the output and error pipes stay set; their write ends are already closed, so pump
    // finds them at their end.
    if (failed != 0) {
        pid_ = -1;
        error_ = QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(failed)));
        closeFd(input_);
        return false;
    }
    return true;
}

bool ChildProcess::pump(int milliseconds) {
    pollfd fds[2] = {{outputPipe_, POLLIN, 0}, {errorPipe_, POLLIN, 0}};
    if (outputPipe_ < 0 && errorPipe_ < 0) return false;
    // A timeout or a failed poll still returns true, so callers simply try again; poll skips a
    // pipe already set to -1.
    if (::poll(fds, 2, milliseconds) <= 0) return true;
    char buffer[64 * 1024];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // One read of at most 64 KiB per ready pipe per call; POLLHUP reaches here too, and its
        // read of 0 closes the pipe.
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
            (i == 0 ? output_ : errors_).append(buffer, n);
        else if (n == 0 || errno != EINTR)
            closeFd(i == 0 ? outputPipe_ : errorPipe_);
    }
    return true;
}

QByteArray ChildProcess::readLine(QDeadlineTimer deadline) {
    for (;;) {
        // lineStart_ marks what earlier calls handed out, while output_ keeps everything for
        // output(); for example "ab\ncd" gives "ab\n" and moves lineStart_ to 3.
        const qsizetype end = output_.indexOf('\n', lineStart_);
        if (end >= 0) {
            const QByteArray line = output_.mid(lineStart_, end + 1 - lineStart_);
            lineStart_ = end + 1;
            return line;
        }
        // Slices of at most 100 ms recheck the deadline, and a deadline that never expires gives
        // -1, which poll waits on without limit. Once both pipes end, text after the last newline
        // is never returned as a line.
        if (deadline.hasExpired() || !pump(int(qMin<qint64>(deadline.remainingTime(), 100)))) return {};
    }
}

void ChildProcess::closeInput() {
    closeFd(input_);
}

void ChildProcess::reap(bool wait) {
    if (pid_ <= 0) return;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the program runs, so done differs from pid_ and
    // nothing changes.
    const pid_t done = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
    if (done != pid_) return;
    pid_ = -1;
    finished_ = true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::waitForFinished(QDeadlineTimer deadline) {
    while (pid_ > 0) {
        // What it still writes is read meanwhile, so that a full pipe never holds it up.
        if (!pump(int(qMin<qint64>(deadline.remainingTime(), 20)))) ::usleep(10'000);
        reap(false);
        if (pid_ > 0 && deadline.hasExpired()) return false;
    }
    // After the exit, reads on until both pipes end, so output_ and errors_ are complete.
    while (pump(0) && (outputPipe_ >= 0 || errorPipe_ >= 0)) {
    }
    return true;
}

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // The blocking wait after SIGKILL collects the process and sets finished_ with exitStatus_ -1.
    reap(true);
}

bool ChildProcess::run(const QString& program, const QStringList& arguments, QDeadlineTimer deadline,
                       QByteArray* output, QByteArray* errors) {
    ChildProcess child;
    if (!child.start(program, arguments)) {
        if (errors) *errors = child.errorString().toUtf8();
        return false;
    }
    // Closing input at once lets a program that reads it see the end rather than wait.
    child.closeInput();
    const bool finished = child.waitForFinished(deadline);
    // On a timeout the output gathered so far is still handed back.
    if (!finished) child.kill();
    if (output) *output = child.output();
    if (errors) *errors = child.errors();
    return finished && child.succeeded();
}

}  // namespace korv::test
