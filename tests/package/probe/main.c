/* Runs the unwind probe; its exit code is the test's result. */
#include <stdio.h>

int kx_probe_throw_and_catch(void);

int main(void) {
    if (kx_probe_throw_and_catch() != 1) {
        fputs("the probe did not catch the exception it threw\n", stderr);
        return 1;
    }
    return 0;
}
