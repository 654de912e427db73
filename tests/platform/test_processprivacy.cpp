#include "ProcessPrivacy.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// In a child process, so that the test program itself stays as it was: after apply() the process
// can write no core file, cannot be dumped or attached to, and creates files for the user only.
TEST(ProcessPrivacy, NoCoreFileNoDumpAndPrivateFiles)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(0);
        ProcessPrivacy::apply();
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        const mode_t mask = ::umask(0);
        int failures = 0;
        if (core.rlim_cur != 0 || core.rlim_max != 0)
            failures |= 1;
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
            failures |= 2;
        if (mask != 077)
            failures |= 4;
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int failures = WEXITSTATUS(status);
    EXPECT_FALSE(failures & 1) << "core size limit not 0";
    EXPECT_FALSE(failures & 2) << "still dumpable";
    EXPECT_FALSE(failures & 4) << "umask not 077";
}
