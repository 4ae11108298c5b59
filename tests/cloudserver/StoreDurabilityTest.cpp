// What clients see of writes the disk has not stored: the real service on a
// small file system that fills up, and on one that stalls (frozen). Both
// need root (mount); without it the tests skip and say why.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "CloudProcess.h"
#include "RawClient.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A fresh folder with a file system of its own mounted on it.
class MountedDir {
public:
    // kind "tmpfs": a RAM file system of `megabytes`; "ext4": an image file
    // on a loop device (it can be frozen).
    MountedDir(const std::string& kind, int megabytes) {
        base = fs::temp_directory_path() / ("quizmap-durability-" + std::to_string(std::random_device{}()));
        fs::create_directories(base / "mnt");
        mnt = base / "mnt";
        if (kind == "tmpfs") {
            const std::string options = "size=" + std::to_string(megabytes) + "m";
            if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, options.c_str()) != 0) {
                why = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
                return;
            }
        } else {
            const fs::path image = base / "disk.img";
            const std::string command = "truncate -s " + std::to_string(megabytes) + "M '" + image.string() +
                                        "' && mkfs.ext4 -q -F '" + image.string() + "' >/dev/null 2>&1 && mount -o loop '" +
                                        image.string() + "' '" + mnt.string() + "' 2>/dev/null";
            if (std::system(command.c_str()) != 0) {
                why = "cannot mount an ext4 image on a loop device (needs root and mkfs.ext4)";
                return;
            }
        }
        mounted = true;
    }
    ~MountedDir() {
        if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    // Writes a filler file until the file system refuses more.
    void fill() {
        std::FILE* f = std::fopen((mnt / "filler").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(4096, '\0');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        const std::string byte(1, '\0');
        while (std::fwrite(byte.data(), 1, 1, f) == 1) {
        }
        std::fclose(f);
    }
    void freeSpace() { fs::remove(mnt / "filler"); }

    fs::path base;
    fs::path mnt;
    bool mounted = false;
    std::string why;
};

// Thaws a frozen file system on every way out of a test.
struct Frozen {
    std::string dir;
    explicit Frozen(std::string d) : dir(std::move(d)) { ok = std::system(("fsfreeze -f '" + dir + "'").c_str()) == 0; }
    ~Frozen() { thaw(); }
    void thaw() {
        if (ok) std::system(("fsfreeze -u '" + dir + "'").c_str());
        ok = false;
    }
    bool ok = false;
};

json get(RawClient& client, std::int64_t r, const std::string& path, std::vector<json>* before = nullptr) {
    client.request(r, "g", {{"p", path}, {"q", json::object()}});
    const auto reply = client.awaitReply(r, before);
    return reply ? *reply : json();
}

std::string status(RawClient& client, std::int64_t r) {
    const auto reply = client.awaitReply(r);
    return reply ? (*reply)["s"].get<std::string>() : "no reply";
}

bool pushedAt(const std::vector<json>& frames, const std::string& path) {
    for (const auto& f : frames) {
        if (f["t"] == "d" && f["d"].contains("a") && f["d"]["b"].value("p", "") == path) return true;
    }
    return false;
}

TEST(StoreDurability, AWriteTheDiskRefusesIsNeverSeenAndWritesResumeWhenSpaceReturns) {
    MountedDir disk("tmpfs", 4);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    CloudProcess server((disk.mnt / "data").string(), (disk.base / "server.log").string());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const std::string big(64 * 1024, 'x');  // more than any slack left in the journal's last page
    {
        RawClient writer(server.port());
        RawClient reader(server.port());
        ASSERT_TRUE(writer.authenticate(server.devToken()));
        ASSERT_TRUE(reader.authenticate(server.devToken()));
        writer.request(1, "p", {{"p", "/a"}, {"d", "before"}});
        ASSERT_EQ(status(writer, 1), "ok");
        reader.request(1, "q", {{"p", "/a"}, {"h", ""}});
        ASSERT_EQ(status(reader, 1), "ok");

        disk.fill();
        // Pipelined: the merge is usually prepared on top of the put the disk
        // refuses (and then undone with it); both are too large to store.
        writer.request(2, "p", {{"p", "/a"}, {"d", big}});
        writer.request(3, "m", {{"p", "/"}, {"d", {{"a", "merged"}, {"c", big}}}});
        EXPECT_EQ(status(writer, 2), "write_failed");
        EXPECT_EQ(status(writer, 3), "write_failed");
        std::vector<json> frames;
        EXPECT_EQ(get(reader, 2, "/", &frames)["d"], json({{"a", "before"}}));
        EXPECT_FALSE(pushedAt(frames, "a")) << "a listener was told of a write that was not stored";
        EXPECT_EQ(get(writer, 4, "/")["d"], json({{"a", "before"}}));

        disk.freeSpace();
        writer.request(5, "p", {{"p", "/a"}, {"d", big}});
        EXPECT_EQ(status(writer, 5), "ok") << "writes did not resume once space was freed";
        frames.clear();
        EXPECT_TRUE(get(reader, 3, "/a", &frames)["d"] == big) << "the stored write is not read back";
        EXPECT_TRUE(pushedAt(frames, "a"));
    }
    // A restart on a full disk serves what is stored, and takes writes again
    // once there is space.
    disk.fill();
    server.stop();
    ASSERT_TRUE(server.start(&error)) << error;
    RawClient client(server.port());
    ASSERT_TRUE(client.authenticate(server.devToken()));
    EXPECT_TRUE(get(client, 1, "/a")["d"] == big) << "a restart on a full disk lost what was stored";
    client.request(2, "p", {{"p", "/b"}, {"d", big}});
    EXPECT_EQ(status(client, 2), "write_failed");
    disk.freeSpace();
    client.request(3, "p", {{"p", "/b"}, {"d", big}});
    EXPECT_EQ(status(client, 3), "ok");
    server.stop();
    ASSERT_TRUE(server.start(&error)) << error;
    RawClient after(server.port());
    ASSERT_TRUE(after.authenticate(server.devToken()));
    EXPECT_TRUE(get(after, 1, "/")["d"] == json({{"a", big}, {"b", big}})) << "the writes after the restart were not kept";
}

TEST(StoreDurability, NoClientSeesAWriteBeforeItsRecordIsStored) {
    MountedDir disk("ext4", 16);
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    CloudProcess server((disk.mnt / "data").string(), (disk.base / "server.log").string());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    RawClient writer(server.port());
    RawClient reader(server.port());
    ASSERT_TRUE(writer.authenticate(server.devToken()));
    ASSERT_TRUE(reader.authenticate(server.devToken()));
    writer.request(1, "p", {{"p", "/a"}, {"d", "stored"}});
    ASSERT_EQ(status(writer, 1), "ok");
    reader.request(1, "q", {{"p", "/a"}, {"h", ""}});
    ASSERT_EQ(status(reader, 1), "ok");

    Frozen frozen(disk.mnt.string());
    if (!frozen.ok) GTEST_SKIP() << "cannot freeze the file system (fsfreeze from util-linux, needs root)";
    writer.request(2, "p", {{"p", "/a"}, {"d", "pending"}});
    // The write is queued to the stalled journal; a crash now would lose it,
    // so neither a read, a new listen nor a push may show it.
    std::vector<json> frames;
    EXPECT_EQ(get(reader, 2, "/a", &frames)["d"], "stored");
    EXPECT_FALSE(pushedAt(frames, "a"));
    RawClient late(server.port());
    ASSERT_TRUE(late.authenticate(server.devToken()));
    frames.clear();
    late.request(1, "q", {{"p", "/a"}, {"h", ""}});
    ASSERT_TRUE(late.awaitReply(1, &frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["d"]["b"]["d"], "stored");

    frozen.thaw();
    EXPECT_EQ(status(writer, 2), "ok");
    frames.clear();
    EXPECT_EQ(get(reader, 3, "/a", &frames)["d"], "pending");
    EXPECT_TRUE(pushedAt(frames, "a"));
}

TEST(StoreDurability, AFileSizeLimitCountsAsOutOfSpace) {
    // No mount needed: the service inherits a file size limit (RLIMIT_FSIZE),
    // past which its journal writes fail with EFBIG (SIGXFSZ is ignored).
    const fs::path base = fs::temp_directory_path() / ("quizmap-fsize-" + std::to_string(std::random_device{}()));
    fs::create_directories(base);
    CloudProcess server((base / "data").string(), (base / "server.log").string());
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 200 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    std::string error;
    const bool started = server.start(&error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(started) << error;
    RawClient client(server.port());
    ASSERT_TRUE(client.authenticate(server.devToken()));
    const std::string big(64 * 1024, 'x');
    std::vector<std::string> statuses;
    for (int i = 1; i <= 4; ++i) {
        client.request(i, "p", {{"p", "/v" + std::to_string(i)}, {"d", big}});
        statuses.push_back(status(client, i));
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "ok", "ok", "write_failed"}));
    const json stored = get(client, 5, "/")["d"];
    EXPECT_TRUE(stored.is_object() && stored.size() == 3 && !stored.contains("v4")) << "the refused write is visible";
    client.request(6, "p", {{"p", "/small"}, {"d", 1}});
    EXPECT_EQ(status(client, 6), "ok") << "a write that fits is still stored";
    server.stop();
    EXPECT_NE(server.log().find("event=store_out_of_space"), std::string::npos);
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

}  // namespace
