// GUI entry of the wizard "連動ﾃﾞｰﾀの作成".
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
