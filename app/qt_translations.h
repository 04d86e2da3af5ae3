#pragma once
// Qt's own dialogs and menus (the folder chooser, a text field's context
// menu) in Czech, like the rest of the program.

class QCoreApplication;

// Loads Qt's Czech translation into the application; false when the system
// has none (the dialogs then stay in English).
bool install_qt_translations(QCoreApplication& app);
