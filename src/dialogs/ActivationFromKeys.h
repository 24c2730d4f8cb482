#pragma once

// The X server sends key events only to the window holding the keyboard
// focus; Qt learns of that focus from FocusIn events alone and can miss it.
// A FocusIn that comes while a wait's box is modal goes to the box, which may
// close before it is focused; the window manager, the focus already where it
// wants it, sends nothing more. Qt then knows no active window while the
// member types into ours: the window's shortcuts and its menus' Alt keys go
// nowhere, and a click does not mend it (the focus does not move). A key for
// one of our windows while none is active is the server's word that it has
// the focus: that window is made the active one before the key's shortcuts
// are matched.

#include <QObject>

class ActivationFromKeys : public QObject
{
public:
    // Watches the application's events until destroyed.
    ActivationFromKeys();
    ~ActivationFromKeys() override;
    ActivationFromKeys(const ActivationFromKeys &) = delete;
    ActivationFromKeys &operator=(const ActivationFromKeys &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
