#pragma once
// The resident program: owns the parts and wires them together.
#include "app/data_folder.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "library/menu_file_store.h"

#include <QObject>

namespace vorozo {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    void applicationDidFinishLaunching();

    Settings settings;
    MenuFileStore store;
    DataFolder dataFolder;
    MainWindow window;
};

} // namespace vorozo
