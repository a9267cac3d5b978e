#pragma once
// Pinyin initials of Chinese text by GB2312 code: level-1 characters by their code ranges, level-2
// characters by a table generated from Unihan. Used by the city search ("bj" finds 北京市).
#include <QByteArray>
#include <QString>

// Upper-case initials of the GBK text, one letter per double-byte character up to the first
// single-byte one; '?' for a pair outside GB2312's Chinese characters.
QString pinyinInitials(const QByteArray &gbkText);
QString pinyinInitials(const QString &text); // encodes to GBK first
