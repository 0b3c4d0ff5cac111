#pragma once
// Qt's own Russian texts for its standard buttons and dialogs ("Да", "Нет", "Отмена"), from the translations that
// the system's Qt installs. Captions the program sets itself stay as they are. GUI thread, once per application.

namespace ui {

// Loads "qtbase" for Russian from Qt's translations folder into the running application; true when it took.
// A second call does nothing and answers as the first did. Without the translations installed, Qt's English
// stays and a warning says which package brings them.
bool installQtTranslations();

} // namespace ui
