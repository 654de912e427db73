/*
 * Applies three settings to the whole process in one call, with no state kept and nothing
 * returned.
 */
#include "ProcessPrivacy.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace ProcessPrivacy {

void apply()
{
    // Soft and hard limit are both zero, so an unprivileged process cannot raise it again.
    const struct rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    ::umask(077);
}

} // namespace ProcessPrivacy
