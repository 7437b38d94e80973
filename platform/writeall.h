// Writing a whole buffer to a file descriptor, through short writes and
// interruptions. Any thread.
#pragma once

#include <string_view>

namespace platform {

// True when every byte was written; false (errno set) when a write failed.
bool WriteAll(int fd, std::string_view data);

}  // namespace platform
