#include <unistd.h>

// Waits to be killed; ends by itself after ten minutes should the benchmark die first.
int main() {
    alarm(600);
    for (;;) {
        pause();
    }
}
