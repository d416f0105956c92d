#pragma once
// A temporary home whose data folder the test fills with menu files, and a
// store over it; desktop entries go into the home's own XDG folders.
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vorozo::test {

class MenuFolderTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(QDir(m_home.path()).mkpath(kDataFolderName)); }

    QString menuPath(const QString &name) const
    {
        return m_store.dataFolderPath() + QLatin1Char('/') + name + QStringLiteral(".plist");
    }
    bool menuExists(const QString &name) const { return QFileInfo::exists(menuPath(name)); }

    // A root with that title (none: no Title key) and that many text items
    // (-1: no MenuItems key).
    static Record root(const QString &bundleId, const std::optional<QString> &title, int items)
    {
        Record r;
        r.set(kKeyType, qlonglong(kTypeRoot));
        r.set(kKeyBundleId, bundleId);
        if (title)
            r.set(kKeyTitle, *title);
        if (items >= 0) {
            QVariantList list;
            for (int i = 0; i < items; ++i)
                list << makeRecord(kTypeText, QStringLiteral("item %1").arg(i))->toVariant();
            r.set(kKeyMenuItems, list);
        }
        return r;
    }
    void writeMenu(const QString &name, const Record &root) const
    {
        QString error;
        ASSERT_TRUE(plist::writeFile(menuPath(name), root.toVariant(), &error)) << error.toStdString();
    }
    void writeRaw(const QString &name, const QByteArray &bytes) const { writeFile(menuPath(name), bytes); }
    std::optional<Record> readMenu(const QString &name) const
    {
        const plist::ReadResult read = plist::readFile(menuPath(name));
        return read.ok() ? Record::fromVariant(read.value) : std::nullopt;
    }
    // An installed application: its desktop entry in the XDG data folders.
    void installApp(const QString &id, const QString &icon) const
    {
        writeFile(
            m_home.file(QStringLiteral("system/applications/%1.desktop").arg(id)),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\nIcon=%2\n").arg(id, icon).toUtf8());
    }

    TempHome m_home;
    QString m_dataDir = m_home.path();
    MenuFileStore m_store{[this] { return m_dataDir; }};
};

}  // namespace vorozo::test
