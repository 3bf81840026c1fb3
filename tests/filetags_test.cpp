#include "download/fileattributes.h"
#include "download/filetags.h"

#include <QDir>
#include <QTemporaryDir>

#include <attachedpictureframe.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mpegfile.h>
#include <textidentificationframe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace download;

namespace {

const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40, 'j');
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(40, 'p');
const QByteArray kWebp = QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) + QByteArray(40, 'w');
const SongTags kChinese{"月亮代表我的心", "邓丽君", "一首老歌", kPng, "", "https://e.example/歌/1"};

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray media(const char *name) { return bytesOf(QStringLiteral(QUILLORY_MEDIA_DATA "/") + QLatin1String(name)); }
QString text(const TagLib::String &s) { return QString::fromStdString(s.to8Bit(true)); }

QString place(const QTemporaryDir &dir, const QByteArray &bytes, const QString &name = QStringLiteral("song.part"))
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return file.fileName();
}

std::optional<QByteArray> attribute(const QString &path, const char *name)
{
    char value[512];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return size < 0 ? std::nullopt : std::optional(QByteArray(value, size));
}

} // namespace

TEST(FileTags, Mp3GetsOneId3v24FrameOfEachKindAndMp4ItsAtoms)
{
    using TagLib::MP4::CoverArt;
    const struct {
        const char *what;
        SongTags tags;
        const char *artist, *apic, *woas; // in the MP3; apic: "[MIME type]" of the front cover
        CoverArt::Format covr;            // in the MP4; Unknown: none
    } rows[] = {
        {"JPEG with a parameter", {"Song", "Singer", "About", kJpeg, "image/JPEG; q=1", "https://e.example/s?x=1"},
         "Singer", "[image/jpeg]", "https://e.example/s?x=1", CoverArt::JPEG},
        {"Chinese, untyped PNG", kChinese, "邓丽君", "[image/png]", "https://e.example/%E6%AD%8C/1", CoverArt::PNG},
        {"BMP; the served singer stays", {"Song", "", "", "BM6", "image/bmp", ""}, "old singer", "[image/bmp]", "",
         CoverArt::BMP},
        {"WebP as bytes: none in an MP4", {"Song", "", "", kWebp, "application/octet-stream", ""}, "old singer",
         "[image/webp]", "", CoverArt::Unknown},
        {"an HTML page is no cover", {"Song", "", "", "<html></html>", "text/html", ""}, "old singer", "", "",
         CoverArt::Unknown},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir; // with a mode and an attribute that must stay
        const QString path = place(dir, media("short.mp3")), video = place(dir, media("short.mp4"), "video.part");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        setOriginAttributes(path, QStringLiteral("https://a.example/1.mp3"), QString());
        const auto origin = attribute(path, "user.xdg.origin.url"); // none where the file system has none
        ASSERT_EQ(writeSongTags(path, row.tags), TagResult::Written);
        ASSERT_EQ(writeSongTags(path, row.tags), TagResult::Written); // again: replaces, adds nothing
        ASSERT_EQ(writeSongTags(video, row.tags), TagResult::Written);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"song.part", "video.part"}));
        struct stat status {};
        EXPECT_TRUE(::stat(QFile::encodeName(path).constData(), &status) == 0 && (status.st_mode & 07777) == 0640);
        EXPECT_EQ(attribute(path, "user.xdg.origin.url"), origin);
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        ASSERT_TRUE(file.isValid() && file.hasID3v2Tag());
        EXPECT_FALSE(file.hasID3v1Tag());
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
        EXPECT_EQ(tag->header()->majorVersion(), 4u);
        const auto only = [tag](const char *id) { // the one frame of its kind as text, "" for none
            const TagLib::ID3v2::FrameList &frames = tag->frameList(id);
            return frames.size() > 1 ? QStringLiteral("%1 frames").arg(frames.size())
                                     : frames.isEmpty() ? QString() : text(frames.front()->toString());
        };
        EXPECT_EQ(only("TIT2"), row.tags.title);
        EXPECT_EQ(static_cast<TagLib::ID3v2::TextIdentificationFrame *>(tag->frameList("TIT2").front())->textEncoding(),
                  TagLib::String::UTF8);
        EXPECT_EQ(only("TPE1"), QString::fromUtf8(row.artist));
        EXPECT_EQ(only("COMM"), row.tags.comment);
        EXPECT_EQ(only("WOAS"), QString::fromUtf8(row.woas));
        EXPECT_EQ(only("APIC"), QString::fromUtf8(row.apic));
        for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
            const auto *apic = static_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
            EXPECT_EQ(apic->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
            EXPECT_EQ(QByteArray(apic->picture().data(), apic->picture().size()), row.tags.cover);
        }
        TagLib::MP4::File mp4(QFile::encodeName(video).constData());
        ASSERT_TRUE(mp4.isValid());
        const auto atom = [&mp4](const char *key) { return text(mp4.tag()->item(key).toStringList().toString()); };
        EXPECT_EQ(atom("\251nam"), row.tags.title);
        EXPECT_EQ(atom("\251ART"), row.tags.artist);
        EXPECT_EQ(atom("\251cmt"), row.tags.comment);
        const TagLib::MP4::CoverArtList covers = mp4.tag()->item("covr").toCoverArtList();
        ASSERT_EQ(covers.size(), row.covr == CoverArt::Unknown ? 0u : 1u);
        for (const CoverArt &cover : covers) {
            EXPECT_EQ(cover.format(), row.covr);
            EXPECT_EQ(QByteArray(cover.data().data(), cover.data().size()), row.tags.cover);
        }
    }
}

TEST(FileTags, WhatCannotBeTaggedStaysByteForByte)
{
    std::mt19937 random(9560); // bytes in which TagLib's MPEG reader finds two frame headers
    QByteArray noise(65536, 0);
    for (char &c : noise)
        c = char(random());
    const struct {
        const char *what;
        QByteArray bytes;
        TagResult result;
        bool readOnly = false; // root writes any file: this row runs for other users only
        rlim_t diskFull = RLIM_INFINITY; // writes fail past this size
    } rows[] = {
        {"noise", noise, TagResult::NotMedia},
        {"web page", "<!DOCTYPE html><html><body>404</body></html>", TagResult::NotMedia},
        {"empty", "", TagResult::NotMedia},
        {"picture", media("../avatars/558899_200_200.jpg"), TagResult::NotMedia},
        {"MP4 cut short", media("short.mp4").left(1200), TagResult::NotMedia},
        {"disk full", media("short.mp3"), TagResult::Failed, false, 2000},
        {"read-only", media("short.mp3"), TagResult::Failed, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.readOnly && ::geteuid() == 0)
            continue;
        QTemporaryDir dir;
        const QString path = place(dir, row.bytes);
        QFile::setPermissions(path, row.readOnly ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner);
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        const rlimit limited{std::min(row.diskFull, old.rlim_cur), old.rlim_max};
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        QString error;
        const TagResult result = writeSongTags(path, kChinese, &error);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(error.isEmpty() || error.contains('\n'), row.result != TagResult::Failed) << error.toStdString();
        EXPECT_EQ(bytesOf(path), row.bytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"song.part"});
    }
    EXPECT_EQ(writeSongTags(QStringLiteral("/nonexistent/song.part"), kChinese), TagResult::Failed);
}

TEST(FileAttributes, OriginServedRecordAndHeldBody)
{
    QTemporaryDir dir;
    const QString probe = place(dir, "x", QStringLiteral("probe"));
    setOriginAttributes(probe, QStringLiteral("p"), QString());
    if (!attribute(probe, "user.xdg.origin.url"))
        GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";
    const struct {
        QString origin, referrer;
        std::optional<QByteArray> originValue, referrerValue;
    } origins[] = {
        {"https://a.example/歌", "", "https://a.example/歌", std::nullopt},
        {"https://me:secret@a.example/2", "https://b.example/歌", "https://a.example/2", "https://b.example/歌"},
    };
    for (const auto &row : origins) {
        const QString path = place(dir, "x", row.origin.section('/', -1));
        setOriginAttributes(path, row.origin, row.referrer);
        EXPECT_EQ(attribute(path, "user.xdg.origin.url"), row.originValue) << row.origin.toStdString();
        EXPECT_EQ(attribute(path, "user.xdg.referrer.url"), row.referrerValue) << row.origin.toStdString();
    }
    const QByteArray lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
    const struct {
        const char *what;
        ServedRecord record; // size -1: none
        qint64 fileSize, announced;
        QByteArray validator;
        bool held;
    } rows[] = {
        {"record matches", {5000, "\"e1\"", 6300}, 6300, 5000, "\"e1\"", true},
        {"record of another size", {4000, "\"e1\"", 6300}, 6300, 5000, "\"e1\"", false},
        {"validator changed", {5000, "\"e1\"", 6300}, 6300, 5000, "\"e2\"", false},
        {"Last-Modified, spaces and all", {5000, lastModified, 6300}, 6300, 5000, lastModified, true},
        {"record without validator", {5000, "", 6300}, 6300, 5000, "\"e1\"", true},
        {"file shortened since it was saved", {5000, "\"e1\"", 6300}, 4000, 5000, "\"e1\"", false},
        {"older record, file of the body's size", {5000, "\"e1\""}, 5000, 5000, "\"e1\"", true},
        {"older record on a stopped half", {5000, "\"e1\""}, 3000, 5000, "\"e1\"", false},
        {"no record, same size", {}, 5000, 5000, "\"e1\"", true},
        {"no record, other size", {}, 6300, 5000, "\"e1\"", false},
        {"size unknown, empty file", {}, 0, 0, "", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = place(dir, QByteArray(row.fileSize, 'a'), QString::fromUtf8(row.what));
        setServedRecord(path, row.record);
        EXPECT_EQ(holdsServedBody(path, row.announced, row.validator), row.held);
        if (row.record.size >= 0)
            EXPECT_EQ(servedRecord(path).value_or(ServedRecord{}).fileSize, row.record.fileSize);
    }
}

// The tags around a served body that a song saved in one pass leaves out: an ID3v2 tag's
// length from its header (a footer counted when flagged), ID3v1 and APE tags at the end.
TEST(FileTags, TheServedTagsAroundABodyAreMeasuredFromItsBytes)
{
    const QByteArray id3 = QByteArray("ID3\x04\x00\x00\x00\x00\x02\x01", 10);          // 257 bytes of frames
    const QByteArray withFooter = QByteArray("ID3\x04\x00\x10\x00\x00\x00\x7F", 10);   // 127, and a footer
    const auto ape = [](quint32 size, bool header) {
        QByteArray footer("APETAGEX\xD0\x07\0\0", 12);
        for (const quint32 v : {size, 1u, header ? 0x80000000u : 0u})
            footer += QByteArray(reinterpret_cast<const char *>(&v), 4); // little endian, as on disk
        return footer + QByteArray(8, '\0');
    };
    const QByteArray v1 = "TAG" + QByteArray(125, 'x');
    const struct {
        const char *what;
        QByteArray bytes;
        qint64 head, tail; // id3v2Length, trailingTagsLength
    } rows[] = {
        {"an ID3v2 tag", id3 + QByteArray(300, 'a'), 267, 0},
        {"its footer counted", withFooter + QByteArray(200, 'a'), 147, 0},
        {"too short to tell", "ID3\x04", -1, 0},
        {"frames, an ID3v1 tail", QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(200, 'a') + v1, 0, 128},
        {"an APE tag with its header, then ID3v1", QByteArray(300, 'a') + ape(100, true) + v1, 0, 260},
        {"an APE tag alone", QByteArray(300, 'a') + ape(64, false), 0, 64},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(id3v2Length(row.bytes), row.head);
        EXPECT_EQ(trailingTagsLength(row.bytes.right(160)), row.tail);
    }
}
