// termios2 lives in a unit of its own: its header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace corvane::test {

int OutputSpeedTermios2(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return -1;
    return static_cast<int>(t.c_ospeed);
}

}  // namespace corvane::test
