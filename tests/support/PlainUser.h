#pragma once
// The superuser's power over file rights dropped for the calling thread while the object
// lives, so that a folder without the write right refuses the suite's writes as it refuses a
// user's (the suite runs as root on some machines): the capabilities that pass over the
// rights of files (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER) leave this thread's
// effective set, and come back at the end. Threads started meanwhile inherit it. For a user
// other than root nothing changes.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fer::test {

class PlainUser {
public:
    PlainUser() {
        if (::syscall(SYS_capget, &m_header, m_before) != 0) return;
        __user_cap_data_struct plain[2] = {m_before[0], m_before[1]};
        plain[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_dropped = ::syscall(SYS_capset, &m_header, plain) == 0;
    }
    ~PlainUser() {
        if (m_dropped) ::syscall(SYS_capset, &m_header, m_before);
    }
    PlainUser(const PlainUser&) = delete;
    PlainUser& operator=(const PlainUser&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_before[2]{};
    bool m_dropped = false;
};

} // namespace fer::test
