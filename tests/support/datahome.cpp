// Every test of this program keeps its recent captures and its settings in a folder of its own,
// so that no test touches the user's and the folder goes when the program ends.

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

class DataHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone(); // captures still being stored
    }

private:
    QTemporaryDir m_dir;
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new DataHome);

} // namespace
