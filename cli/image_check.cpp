// Image checks on the engine's own readers, so that the CLI refuses exactly what a download would.
#include "cli/image_check.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/sha256.h"
#include "device/fifo_link_backend.h"
#include "engine/chain_list.h"
#include "engine/constants.h"
#include "engine/image_file.h"
#include "engine/image_slot.h"
#include "engine/messages.h"
#include "engine/owner.h"
#include "engine/real_pacer.h"

namespace kestrel::cli {

namespace {

// Holds the chain list in slot 0 and keeps the boxes the engine's readers would show.
class CheckOwner final : public Owner {
public:
    // Checks image files in slot order and gathers their facts, up to the first refusal or an
    // interruption. Every file is sized and hashed; a package must also reach a minimum length,
    // and a chain list is parsed by the engine's readers, after which each image it names is read
    // the same way. Those readers report trouble through an Owner, so CheckOwner stands in for the
    // window and its boxes become refusals or warnings. A reason passed back as text means
    // refusal, while an interruption travels separately in m_check.interrupted.
    explicit CheckOwner(const std::string& listPath) { SetSlotPath(0, listPath); }

    void ErrorBox(int, std::string_view text, std::string_view) override { Keep(text); }
    void ApplicationBox(int, std::string_view text) override { Keep(text); }
    void StartMonitorTimer(std::uint32_t) override {}
    void ResetProgressBar(int) override {}

    // The first box shown since the last call, if any.
    std::optional<std::string> TakeBox() {
        std::optional<std::string> box = m_box;
        m_box.reset();
        return box;
    }

private:
    void Keep(std::string_view text) {
        // The first box wins; later ones are dropped until TakeBox empties the place.
        if (!m_box) {
            m_box = std::string(text);
        }
    }
    std::optional<std::string> m_box;
};

std::string Quoted(std::string_view path) {
    std::string quoted(1, '\'');
    quoted.append(path).push_back('\'');
    return quoted;
}

// The error is handed in as a value because the folder test may itself change errno.
std::string OpenFailureReason(const std::string& path, int openError) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return "it is a folder";
    }
    return std::strerror(openError);
}

// Decided by the path alone, not the content; a path that passes both tests counts as a package.
ImageKind KindOf(std::string_view path) {
    if (IsPackage(path)) {
        return ImageKind::PACKAGE;
    }
    return IsChainList(path) ? ImageKind::CHAIN_LIST : ImageKind::PLAIN;
}

class ImageChecker {
public:
    explicit ImageChecker(const std::function<bool()>& stopRequested)
        : m_stopRequested(stopRequested) {}

    ImageCheck Check(const std::vector<std::string>& paths) {
        for (std::size_t slot = 0; slot < paths.size() && !m_check.interrupted; ++slot) {
            // Added before the check, so that a refused file is still in the result with the facts
            // read so far.
            CheckedImage& image = m_check.images.emplace_back();
            image.slot = static_cast<int>(slot);
            image.kind = KindOf(paths[slot]);
            if (const auto reason = CheckImage(paths[slot], image)) {
                // Puts kind, path and reason together, as in: chain list 'x': cannot be opened: it
                // is a folder.
                m_check.refusal = std::string(ImageKindName(image.kind)) + " " +
                                  Quoted(paths[slot]) + ": " + *reason;
                break;
            }
        }
        // A member is not moved out by a plain return. The checker is spent afterwards and serves
        // for one Check.
        return std::move(m_check);
    }

private:
    std::optional<std::string> CheckImage(const std::string& path, CheckedImage& image) {
        if (auto reason = ReadFacts(path, image.file)) {
            return reason;
        }
        if (image.kind == ImageKind::PACKAGE && image.file.size < BOOT_PART_SIZE) {
            return std::string(TEXT_PACKAGE_TOO_SHORT);
        }
        if (image.kind == ImageKind::CHAIN_LIST) {
            return CheckChainList(image);
        }
        return std::nullopt;
    }

    // Reads the file through; the reason it cannot be used when it cannot.
    std::optional<std::string> ReadFacts(const std::string& path, FileFacts& facts) {
        facts.path = path;
        // Cleared so that an open that fails without setting errno does not report an older error.
        errno = 0;
        auto file = ImageFile::Open(path);
        if (!file) {
            return "cannot be opened: " + OpenFailureReason(path, errno);
        }
        const auto size = file->Size();
        if (!size) {
            return "cannot be read: its size cannot be told";
        }
        // A file of exactly MAX_WIRE_LENGTH passes. A larger one is refused before it is hashed,
        // and its size stays 0 in the facts.
        if (*size > MAX_WIRE_LENGTH) {
            return std::string(TEXT_FILE_TOO_LARGE);
        }
        facts.size = *size;
        auto digest = Sha256Hex(*file, m_stopRequested);
        // A missing digest counts as an interruption, not a refusal: the hash stays empty and no
        // reason is returned, so callers have to look at the flag.
        m_check.interrupted = !digest;
        facts.sha256 = std::move(digest).value_or(std::string());
        return std::nullopt;
    }

    // The names of the list and each image's facts; what a BIN header tells the operator becomes
    // a warning, since the download goes on after it.
    std::optional<std::string> CheckChainList(CheckedImage& image) {
        const std::string& listPath = image.file.path;
        CheckOwner owner(listPath);
        DeviceRecord record;
        record.owner = &owner;
        record.progressBar = NO_DEVICE_ROW;
        // The readers only read files and show boxes; no pipe is opened and no pause is made.
        FifoLinkBackend unusedLinks;
        RealPacer unusedPacer;
        // A default stop token never asks for a stop, so the readers are not interrupted; the flag
        // is looked at between images instead.
        const DownloadServices services{unusedLinks, unusedPacer, std::stop_token(), nullptr};
        DownloadContext context(record, services);
        RegionTable table;
        ChainNames names;
        if (!ReadChainList(context, 0, table, names)) {
            // The reader's own box gives the reason, with a general text if it showed none.
            return owner.TakeBox().value_or(std::string(TEXT_INVALID_LIST));
        }
        for (const std::string& name : names) {
            // The reference stays valid because the vector grows again only in the next round. The
            // name is kept as the list gives it, while the facts hold the path that was opened.
            auto& [listedName, facts] = image.listed.emplace_back(name, FileFacts{});
            if (const auto reason = ReadFacts(ReplaceFileName(listPath, name), facts)) {
                return "names " + Quoted(listedName) + ", which " + *reason;
            }
            if (m_check.interrupted) {
                return std::nullopt;
            }
            // Drops any box left from earlier reads. Since the first box is the one kept, an old
            // one would otherwise be blamed on this image.
            owner.TakeBox();
            RegionEntry entry;
            ReadBinHeader(context, 0, name, entry);
            if (const auto box = owner.TakeBox()) {
                m_check.warnings.push_back("chain list " + Quoted(listPath) + ", image " +
                                           Quoted(name) + ": " + *box);
            }
        }
        return std::nullopt;
    }

    // Only a reference, so the function must outlive the checker; CheckImages uses the checker
    // within a single expression.
    const std::function<bool()>& m_stopRequested;
    ImageCheck m_check;
};

}  // namespace

std::string_view ImageKindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::PACKAGE:
            return "package";
        case ImageKind::CHAIN_LIST:
            return "chain list";
        case ImageKind::PLAIN:
            // PLAIN shares the last return with values outside the enum, so every path returns a
            // name.
            break;
    }
    return "plain";
}

ImageCheck CheckImages(const std::vector<std::string>& paths,
                       const std::function<bool()>& stopRequested) {
    return ImageChecker(stopRequested).Check(paths);
}

}  // namespace kestrel::cli
