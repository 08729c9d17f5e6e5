// Builds the common template databases before the test programs start, so that programs and shards
// running side by side copy them instead of waiting for each other's build.
#include "FbFixture.h"

#include <cstdio>
#include <exception>

int main() {
    try {
        morvik::test::catalogueFixture().templateFile();
        morvik::test::companyFixture().templateFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "template databases not built: %s\n", e.what());
        return 1;
    }
    return 0;
}
