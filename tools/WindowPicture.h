#pragma once
// The picture of a window for the README: its content under a plain title bar with its caption, as the
// developer tools save it (the offscreen display and a bare X server draw no window frame).

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace morvik::tools {

inline QPixmap WindowPicture(QWidget* w) {
    const QPixmap content = w->grab();
    const int bar = 26;
    QPixmap shot(content.width() + 2, content.height() + bar + 1);
    shot.fill(QColor(0x50, 0x5a, 0x6e));
    QPainter p(&shot);
    p.drawPixmap(1, bar, content);
    p.setPen(Qt::white);
    QFont f = QApplication::font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(10, 0, shot.width() - 20, bar), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    p.end();
    return shot;
}

} // namespace morvik::tools
