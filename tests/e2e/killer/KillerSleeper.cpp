#include <unistd.h>

// Waits to be killed; ends by itself after five minutes so that a failed test leaves nothing behind.
int main() {
    alarm(300);
    for (;;) {
        pause();
    }
}
