#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "host/platform/url_scheme_handler.h"

using ov::host::UrlSchemeHandler;

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

ino_t inodeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

struct Folders {
    QTemporaryDir dir;
    QString data = QDir(dir.path()).filePath(QStringLiteral("data"));
    QString config = QDir(dir.path()).filePath(QStringLiteral("config"));
    UrlSchemeHandler handler{QStringLiteral("/opt/Corvantis VPN/bin/Corvantis_VPN"), data, config};
};

}  // namespace

// The user's mimeapps.list keeps every line of others; only our scheme's default is set.
TEST(UrlSchemeHandler, MakesItselfTheSchemesDefaultAndKeepsTheRest) {
    const struct {
        const char *name;
        QByteArray before;  // null: no file
        QByteArray after;
    } cases[] = {
        {"no file", QByteArray(), "[Default Applications]\nx-scheme-handler/corvantis=corvantis-vpn-url-handler.desktop;\n"},
        {"other groups only", "[Added Associations]\ntext/plain=editor.desktop;\n",
         "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/corvantis=corvantis-vpn-url-handler.desktop;\n"},
        {"defaults of others",
         "[Default Applications]\ntext/html=browser.desktop;\n[Added Associations]\nimage/png=viewer.desktop;\n",
         "[Default Applications]\nx-scheme-handler/corvantis=corvantis-vpn-url-handler.desktop;\n"
         "text/html=browser.desktop;\n[Added Associations]\nimage/png=viewer.desktop;\n"},
        {"another program was the default",
         "[Default Applications]\nx-scheme-handler/corvantis=old.desktop;\ntext/html=browser.desktop;\n",
         "[Default Applications]\nx-scheme-handler/corvantis=corvantis-vpn-url-handler.desktop;\n"
         "text/html=browser.desktop;\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        if (!c.before.isNull()) writeAll(f.handler.mimeAppsPath(), c.before);
        ASSERT_TRUE(f.handler.install());
        EXPECT_EQ(readAll(f.handler.mimeAppsPath()), c.after);
        // The entry opens links with the executable, its path quoted for the space in it.
        const QByteArray entry = readAll(f.handler.entryPath());
        EXPECT_TRUE(entry.contains("Exec=\"/opt/Corvantis VPN/bin/Corvantis_VPN\" %u\n")) << entry.constData();
        EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/corvantis;\n")) << entry.constData();
    }
}

// A start after the first finds both files as they should be and writes neither again.
TEST(UrlSchemeHandler, AnInstalledHandlerIsLeftAsItIs) {
    Folders f;
    ASSERT_TRUE(f.handler.install());
    const ino_t entry = inodeOf(f.handler.entryPath());
    const ino_t mimeApps = inodeOf(f.handler.mimeAppsPath());
    ASSERT_NE(entry, ino_t(0));
    ASSERT_TRUE(f.handler.install());
    EXPECT_EQ(inodeOf(f.handler.entryPath()), entry);
    EXPECT_EQ(inodeOf(f.handler.mimeAppsPath()), mimeApps);
}

TEST(UrlSchemeHandler, AFolderItCannotWriteIsAFailure) {
    Folders f;
    // A file where the applications folder should be.
    writeAll(f.data, "not a folder");
    EXPECT_FALSE(f.handler.install());
}

// An installed copy's menu entry opens our links: the user gets no second entry, the one an
// earlier run of the same program left goes (its default names the installed entry), and the
// entry of another copy (a build tree elsewhere) stays.
TEST(UrlSchemeHandler, AnInstalledCopyLeavesLinksToItsMenuEntry) {
    const QByteArray ownDefault = "[Default Applications]\nx-scheme-handler/corvantis=corvantis-vpn-url-handler.desktop;\n";
    const struct {
        const char *name;
        bool earlierRun;       // an entry for this program is in the user's folder
        bool otherCopy;        // an entry for another program is there
        QByteArray mimeAfter;  // null: no file
    } cases[] = {
        {"first start", false, false, QByteArray()},
        {"an earlier run registered it", true, false,
         "[Default Applications]\nx-scheme-handler/corvantis=com.corvantis.vpn.desktop;\n"},
        {"a build tree registered its own", false, true, ownDefault},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Folders f;
        const QString prefix = QDir(f.dir.path()).filePath(QStringLiteral("usr"));
        const UrlSchemeHandler installed{QDir(prefix).filePath(QStringLiteral("bin/Corvantis_VPN")), f.data, f.config};
        if (c.earlierRun) {
            // What a run before the menu entry existed wrote.
            ASSERT_TRUE(installed.install());
            ASSERT_EQ(readAll(installed.mimeAppsPath()), ownDefault);
        }
        if (c.otherCopy) ASSERT_TRUE(f.handler.install());
        writeAll(installed.installedEntryPath(), "[Desktop Entry]\n");
        ASSERT_EQ(installed.installedEntryPath(), QDir(prefix).filePath(QStringLiteral("share/applications/com.corvantis.vpn.desktop")));

        ASSERT_TRUE(installed.install());
        EXPECT_EQ(QFile::exists(installed.entryPath()), c.otherCopy);
        if (c.otherCopy) EXPECT_TRUE(readAll(installed.entryPath()).contains("/opt/Corvantis VPN/bin/Corvantis_VPN"));
        EXPECT_EQ(readAll(installed.mimeAppsPath()), c.mimeAfter);
    }
}
