// GUI entry of the wizard "連動ﾃﾞｰﾀの作成". Started directly, or by the tax-return product with one
// argument "window,message,wParam,path"; the exit status is the outcome (0 file created, 1 cancelled,
// 2 failed or stopped at start-up).
#include "app/forms/RendoApplication.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    return morvik::RunRendo(argc, argv);
}
