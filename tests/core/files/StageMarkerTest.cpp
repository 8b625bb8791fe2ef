// Whether a stage's run goes on is told by the lock on its marker, not by the pid in its name:
// pids are taken again by other processes soon after a run is killed.
#include "core/files/StageMarker.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using VornikTest::writeFile;
using Zelk::Core::StageState;
using Zelk::Core::stageState;

const QString markerName = QStringLiteral("/.vornik-stage-marker");
// No process has an id above the kernel's largest.
const QString deadPid = QStringLiteral("99999999");

// A process of the test's own: `sleep`, or a child that holds the lock on a marker.
class Child
{
public:
    // Runs `sleep`, which no stage is made by.
    Child()
        : m_pid(::fork())
    {
        if (m_pid == 0) {
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Locks the marker as its run does, and waits, holding it, until killed.
    explicit Child(const QString& marker)
    {
        const QByteArray path = marker.toLocal8Bit();
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            const char done = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            if (::write(ready[1], &done, 1) == 1)
                ::pause();
            ::_exit(1);
        }
        ::close(ready[1]);
        char done = 'n';
        m_locked = m_pid > 0 && ::read(ready[0], &done, 1) == 1 && done == 'y';
        ::close(ready[0]);
    }
    ~Child() { kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    QString pid() const { return QString::number(m_pid); }
    bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

class StageMarkerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    // Makes the stage "<prefix><pid>_Ab3dEf" with the marker's text (none: no marker) and the
    // extra file; its name.
    QString plant(const QString& pid, const std::optional<QByteArray>& marker, bool extraFile = false) const
    {
        const QString name = QStringLiteral(".vornik-stage-%1_Ab3dEf").arg(pid);
        EXPECT_TRUE(QDir(root.path()).mkpath(name));
        if (marker)
            writeFile(root.filePath(name) + markerName, *marker);
        if (extraFile)
            writeFile(root.filePath(name + "/module.mdl"), "staged");
        return name;
    }
    StageState stateOf(const QString& name) const { return stageState(root.path().toStdString(), name.toStdString()); }
    static QByteArray wholeMarker(const QString& pid) { return "vornik-stage 1 " + pid.toUtf8() + " Ab3dEf\n"; }

    QTemporaryDir root;
};

// A locked marker is a live run's under any pid; the kernel lets the lock go when its holder
// is killed, and a stage made here is this run's until its lock is let go.
TEST_F(StageMarkerTest, aLockedMarkerIsALiveRunsWhateverItsPid)
{
    const QString stage = plant(deadPid, wholeMarker(deadPid));
    Child holder(root.filePath(stage) + markerName);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(stateOf(stage), StageState::Running);
    holder.kill();
    EXPECT_EQ(stateOf(stage), StageState::Dead);

    std::optional<Zelk::Core::MarkedStage> made = Zelk::Core::createMarkedStage(root.path().toStdString());
    ASSERT_TRUE(made);
    const QString name = QFileInfo(QString::fromStdString(made->path)).fileName();
    EXPECT_EQ(stateOf(name), StageState::Running);
    made->lock.release();
    EXPECT_EQ(stateOf(name), StageState::Dead) << "this process runs, but the lock is free";
}

// With its lock free, a complete marker is a dead run's even when its pid runs (taken again by
// another program); a marker cut short, or none, in a folder that holds nothing else is
// Unmarked once its pid no longer runs, and Running while it runs (between making the marker
// and locking it); a folder of the made name holding entries but no marker is a dead run's
// once its pid no longer runs; anything else is the user's.
TEST_F(StageMarkerTest, aFreeLockLeavesOnlyACutMarkerToThePid)
{
    const Child sleeping;
    const QString live = sleeping.pid();
    const QByteArray cut = wholeMarker(deadPid).left(18);
    const struct
    {
        QString pid;
        std::optional<QByteArray> marker;
        bool extraFile;
        StageState expected;
    } cases[] = {
        {live, wholeMarker(live), true, StageState::Dead},
        {live, QByteArray(), false, StageState::Running},
        {live, std::nullopt, false, StageState::Running},
        {deadPid, QByteArray(), false, StageState::Unmarked},
        {deadPid, cut, false, StageState::Unmarked},
        {deadPid, std::nullopt, false, StageState::Unmarked},
        {deadPid, cut, true, StageState::NotAStage},
        // What a removal that took the marker first left, under the name a run makes.
        {deadPid, std::nullopt, true, StageState::Dead},
        {live, std::nullopt, true, StageState::Running},
        {deadPid, "vornik-stage 1 99999999 Ab3dE\n", false, StageState::NotAStage},
        {deadPid, wholeMarker(deadPid) + "more", false, StageState::NotAStage},
    };
    for (const auto& c : cases) {
        const QString stage = plant(c.pid, c.marker, c.extraFile);
        EXPECT_EQ(stateOf(stage), c.expected) << stage.toStdString() << " " << c.marker.value_or("(none)").toStdString();
        QDir(root.filePath(stage)).removeRecursively();
    }
}

} // namespace
