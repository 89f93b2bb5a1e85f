#pragma once

// A real file system that runs full: a small tmpfs mounted on a folder of its own for the life of
// the object. Mounting needs root (as the test machines run); where it is refused, available()
// says so and why, and the test skips.

#include <QString>
#include <QTemporaryDir>

namespace korv::test {

class SmallDisk {
public:
    explicit SmallDisk(int kilobytes = 256);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return mounted_; }
    QString whyNot() const { return whyNot_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    // Takes up every byte left, so the next write of any size fails with "no space left".
    void fill();
    // Gives the space back.
    void empty();

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString whyNot_;
};

}  // namespace korv::test
