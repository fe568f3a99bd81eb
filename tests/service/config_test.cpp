/*
 * Checks the INI-style store of user sections, both as text in memory and as a file on disk. The
 * first tests parse and print a Config and establish that what is written reads back the same,
 * which is why values that would break the format are refused. The later ones work on temporary
 * folders and cover creating, updating and loading the file, its owner-only permissions, and paths
 * that are links, pipes or folders. Failures are expected to leave existing content untouched.
 */
#include "service/config.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::read_text_file;
using test::TempDir;
using test::write_text_file;

// Returns the nine read, write and execute bits of the file. If stat fails, the test is marked as
// failed and the zeroed struct gives 0.
unsigned permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(ConfigTest, ReadsUsualIniFormsAndKeepsCaseOfSectionsAndKeys) {
    // The first "=" or ":" on a line separates key from value and later ones belong to the value,
    // so the token keeps "=", ":", ";" and "#". Blanks around an item and the carriage return at
    // its end are dropped, and a comment counts only when it starts the line.
    const Config config = Config::parse(
        "# written by hand\n"
        "[alice]\n"
        "VORSettingsUsername = alice\n"
        "  VORSettingsUserKey:1001  \n"
        "; a comment\n"
        "user_upload_token=tok=en:with;marks # not a comment\r\n"
        "\n"
        "[Alice]\n"
        "VORSettingsUsername = Alice\n"
        "vorsettingsusername = lower\n",
        "store");
    EXPECT_EQ(load_user(config, "alice"), (Json{{"VORSettingsUsername", "alice"},
                                                {"VORSettingsUserKey", "1001"},
                                                {"user_upload_token", "tok=en:with;marks # not a comment"}}));
    EXPECT_EQ(load_user(config, "Alice"),
              (Json{{"VORSettingsUsername", "Alice"}, {"vorsettingsusername", "lower"}}));
    EXPECT_FALSE(config.has_section("ALICE"));
    EXPECT_THROW(load_user(config, "ALICE"), std::runtime_error);
}

TEST(ConfigTest, RefusesFilesItCannotReadUnambiguously) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[bob]\nkey = 1\n[bob]\n", "section [bob] appears twice"},
        {"[bob]\nkey = 1\nkey : 2\n", "the key key appears twice"},
        {"key = 1\n[bob]\n", "an item before the first section"},
        {"[bob]\njust words\n", "neither a section nor an item"},
        {"[bob]\n = value\n", "an item without a key"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        try {
            Config::parse(row.text, "/some/store");
            ADD_FAILURE() << "parsed";
        } catch (const std::runtime_error& error) {
            // A find() result of 0 means that the message starts with this text, which names the
            // store given as the second argument of parse.
            EXPECT_EQ(std::string(error.what()).find("config /some/store cannot be read"), 0u);
            EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << error.what();
        }
    }
}

TEST(ConfigTest, WritesSectionsInOrderAndLongValuesReadBackUnchanged) {
    const std::string token(4000, 'x');
    Config config;
    config.add_section("bob");
    config.set("bob", "VORSettingsUsername", "bob");
    config.set("bob", "user_upload_token", token + "=:;#");
    config.add_section("carol");
    config.set("carol", "VORSettingsUserKey", "7");
    // Setting an existing key again keeps its position, so the user name still comes before the
    // token in the text below.
    config.set("bob", "VORSettingsUsername", "bobby");  // replaced in place
    const std::string text = config.text();
    EXPECT_EQ(text, "[bob]\nVORSettingsUsername = bobby\nuser_upload_token = " + token +
                        "=:;#\n\n[carol]\nVORSettingsUserKey = 7\n\n");
    // Printing and parsing must be exact inverses here, because an update rewrites sections it was
    // not asked to change.
    EXPECT_EQ(Config::parse(text, "store").text(), text);
}

TEST(ConfigTest, RefusesWhatWouldCorruptTheFile) {
    Config config;
    config.add_section("bob");
    // Written as it stands, this value would end its line early and the rest would be read as a
    // separate VORSettingsUserKey item.
    EXPECT_THROW(config.set("bob", "user_upload_token", "first\nVORSettingsUserKey = 666"), std::runtime_error);
    // A carriage return at the end of a line is dropped on reading, so this value would not come
    // back unchanged.
    EXPECT_THROW(config.set("bob", "user_upload_token", "token\r"), std::runtime_error);
    // The line would become "key = x = 1", which reads back as key "key" with the value "x = 1".
    EXPECT_THROW(config.set("bob", "key = x", "1"), std::runtime_error);
    EXPECT_THROW(config.add_section("eve\n[bob]"), std::runtime_error);
    EXPECT_THROW(config.add_section(""), std::runtime_error);
    // The refused calls leave nothing behind: bob has no items and no further section was added.
    EXPECT_EQ(config.text(), "[bob]\n\n");
}

TEST(ConfigTest, CreateConfigMakesFoldersAndAnOwnerOnlyFileAndLeavesAnExistingOne) {
    TempDir dir;
    const std::string path = dir / "a/b/store";
    create_config(path);
    EXPECT_EQ(read_text_file(path), "");
    EXPECT_EQ(permissions(path), 0600u);

    // Content is put in place before the second call, so truncating or recreating the file would
    // show.
    write_text_file(path, "[bob]\nk = v\n");
    create_config(path);
    EXPECT_EQ(read_text_file(path), "[bob]\nk = v\n");
}

TEST(ConfigTest, UpdateConfigChangesOneSectionAndKeepsEverythingElse) {
    TempDir dir;
    const std::string path = dir / "store";
    write_text_file(path,
                    "[alice]\nVORSettingsUsername = alice\nnote = added by hand\nuser_upload_token = old\n\n"
                    "[Alice]\nVORSettingsUsername = Alice\nuser_upload_token = other\n");
    ::chmod(path.c_str(), 0644);

    // The number 1001 is stored as plain text. The existing token is replaced where it stands, the
    // new key goes after the last item of the section, and the note that is not in the update
    // survives.
    update_config(
        path, "alice",
        Json{{"VORSettingsUsername", "alice"}, {"VORSettingsUserKey", 1001}, {"user_upload_token", "new"}});
    // A null value is left out, so dave gets a section without VORSettingsUserKey.
    update_config(path, "dave", Json{{"VORSettingsUsername", "dave"}, {"VORSettingsUserKey", nullptr}});

    EXPECT_EQ(read_text_file(path),
              "[alice]\nVORSettingsUsername = alice\nnote = added by hand\nuser_upload_token = new\n"
              "VORSettingsUserKey = 1001\n\n"
              "[Alice]\nVORSettingsUsername = Alice\nuser_upload_token = other\n\n"
              "[dave]\nVORSettingsUsername = dave\n\n");
    EXPECT_EQ(permissions(path), 0600u);  // it holds tokens
}

TEST(ConfigTest, UpdateConfigWithABadValueLeavesTheFileAlone) {
    TempDir dir;
    const std::string path = dir / "store";
    write_text_file(path, "[alice]\nk = v\n");
    // The section eve is new, so this also shows that no half-finished section reaches the file
    // when one of its values is refused.
    EXPECT_THROW(update_config(path, "eve", Json{{"user_upload_token", "a\nb"}}), std::runtime_error);
    EXPECT_EQ(read_text_file(path), "[alice]\nk = v\n");
}

TEST(ConfigTest, MissingStoreAndMissingUserAreErrors) {
    TempDir dir;
    try {
        load_config(dir / "none");
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "config " + (dir / "none") + " does not exist");
    }
    // Updating does not create a missing store; create_config has to come first.
    EXPECT_THROW(update_config(dir / "none", "bob", Json::object()), std::runtime_error);
    EXPECT_FALSE(test::file_exists(dir / "none"));
}

// A store kept elsewhere and linked into place stays linked: the file it points to is updated, and its
// temporary file is made beside that file.
TEST(ConfigTest, AStoreBehindASymbolicLinkIsUpdatedThroughTheLink) {
    TempDir dir;
    const std::string real = dir / "dotfiles/store";
    const std::string link = dir / "configs/store";
    write_text_file(real, "[alice]\nk = v\n");
    std::filesystem::create_directories(dir / "configs");
    // The target is relative and counts from the folder of the link, configs, not from the working
    // directory. Resolving it from anywhere else would miss the real file.
    std::filesystem::create_symlink("../dotfiles/store", link);

    update_config(link, "bob", Json{{"VORSettingsUserKey", "7"}});
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_text_file(real), "[alice]\nk = v\n\n[bob]\nVORSettingsUserKey = 7\n\n");
    EXPECT_EQ(load_user(load_config(link), "bob"), (Json{{"VORSettingsUserKey", "7"}}));
    EXPECT_EQ(permissions(real), 0600u);
}

// A pipe, a folder or a link to nothing is not a store: it is refused with the path, and left as it is.
TEST(ConfigTest, APathThatIsNotARegularFileIsRefused) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    // Opening a pipe for reading normally waits for a writer, so the kind of file has to be
    // checked before it is opened or this test would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "folder");
    std::filesystem::create_symlink(dir / "nothing", dir / "dangling");
    Config config;
    config.add_section("bob");
    for (const std::string& path : {pipe, dir / "folder", dir / "dangling"}) {
        SCOPED_TRACE(path);
        try {
            save_config(config, path);
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).find("config " + path + " is "), 0u) << error.what();
        }
        EXPECT_THROW(load_config(path), std::runtime_error);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    // exists() follows the link, so this shows that saving did not create the file the link points
    // to.
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
}

TEST(ConfigTest, AddUserReportsAnExistingUserAndSavesAnyway) {
    TempDir dir;
    const std::string path = dir / "store";
    // The path serves only as a label here; the file does not exist until add_user saves the
    // config.
    Config config = Config::parse("[bob]\nk = v\n", path);
    testing::internal::CaptureStdout();
    add_user(config, "bob", path);
    add_user(config, "carol", path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error, user bob already exists\n");
    EXPECT_EQ(read_text_file(path), "[bob]\nk = v\n\n[carol]\n\n");
}

}  // namespace
}  // namespace vorlane
