#pragma once

// A program the tests start: the SMTP test server, its mail reader, openssl. Started with
// posix_spawn rather than QProcess: QProcess starts a child that shares the test's memory until it
// runs the program (vfork-like clone), and the child's calls into ThreadSanitizer's runtime,
// made with the parent's thread state, leave that thread's locks unseen by it for the rest of the
// run, so that every lock of the thread that started a program looks missing (false races).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace korv::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills the program if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (looked for on PATH when it has no "/") with its input, output and errors
    // on pipes of ours. False, with errorString(), when it could not be started.
    bool start(const QString& program, const QStringList& arguments);
    bool running() const { return pid_ > 0; }
    QString errorString() const { return error_; }

    // The next line of its output, "\n" included; empty when it ended or the deadline passed first.
    QByteArray readLine(QDeadlineTimer deadline);
    // Closes its input: a program reading it sees the end.
    void closeInput();
    // Waits for the program to end, reading what it writes meanwhile; false when the deadline
    // passed first.
    bool waitForFinished(QDeadlineTimer deadline);
    void kill();
    // Once finished: whether it exited by itself with 0, and what it wrote.
    bool succeeded() const { return finished_ && exitStatus_ == 0; }
    QByteArray output() const { return output_; }
    QByteArray errors() const { return errors_; }

    // Runs `program` to its end (within `deadline`); the result tells whether it succeeded.
    static bool run(const QString& program, const QStringList& arguments, QDeadlineTimer deadline,
                    QByteArray* output = nullptr, QByteArray* errors = nullptr);

private:
    // Reads what is there of its output and errors for at most `milliseconds`; false at the end
    // of both.
    bool pump(int milliseconds);
    void reap(bool wait);

    pid_t pid_ = -1;
    int input_ = -1, outputPipe_ = -1, errorPipe_ = -1;
    QByteArray output_, errors_;
    qsizetype lineStart_ = 0;
    bool finished_ = false;
    int exitStatus_ = -1;  // exit code, or -1 when killed by a signal
    QString error_;
};

}  // namespace korv::test
