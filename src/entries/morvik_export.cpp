// Batch entry: runs the same core path as the wizard's Finish, without a GUI.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: morvik-export [options]");
        return 0;
    }
    std::fputs("morvik-export: not built yet\n", stderr);
    return 2;
}
