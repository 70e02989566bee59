#include <QApplication>

#include "Unit2.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TpairSift window;
    window.show();
    return app.exec();
}
