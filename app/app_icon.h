#pragma once
#include <QIcon>
// IDR_MAINFRAME: a small camera, drawn at 16 and 32 pixels.
QIcon LoadAppIcon();
