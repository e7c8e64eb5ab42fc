/*
 * Sends checkpoint pictures from a child process to the viewer over a pipe and reads them back on
 * a thread. writeCheckpointPictures puts one record on the stream and readCheckpointPictures takes
 * it off in the same field order. Both depend on the checkpoint written or read just before,
 * because a picture shared with it travels as -1 instead of bytes. startCheckpointFeed spawns the
 * child and a reader thread that checks the magic and pushes each record into `arrived` under the
 * mutex. takeCheckpointPictures empties that queue, and stopCheckpointFeed must run before the
 * feed is destroyed, since the thread holds a reference to it.
 */
#include "checkpoint_feed.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

extern char** environ;

namespace {

// Writes the value's raw bytes in host order; true only when the whole value went out.
template <typename T>
bool put(FILE* out, T value) {
    return std::fwrite(&value, sizeof value, 1, out) == 1;
}

// Reads a value's raw bytes; false on end of stream or a short read.
template <typename T>
bool get(FILE* in, T& value) {
    return std::fread(&value, sizeof value, 1, in) == 1;
}

// Larger than any render target's picture packs to (a 4096 x 4096 target, incompressible).
constexpr int32_t kMostPackedBytes = 4096 * 4096 * 4 + (1 << 20);

}  // namespace

bool writeCheckpointPictures(FILE* out, const CheckpointPictures& c, const CheckpointPictures* previous) {
    // The mask must follow the frame, because the reader uses its bits to know which picture
    // records come next.
    if (!put(out, c.frame) || !put(out, c.picturesKept)) return false;
    for (int i = 0; i < kRenderTargetCount; ++i) {
        // Only targets whose bit is set get a record; a mask of 0b101, for example, writes targets
        // 0 and 2 in that order.
        if (!(c.picturesKept & (1u << i))) continue;
        const TargetPicture& p = *c.pictures[i];
        if (!put(out, p.width) || !put(out, p.height)) return false;
        // This compares the shared pointers, not the bytes, so only the very same picture object
        // counts as unchanged. Width and height are still written, which keeps every record's
        // header the same shape for the reader.
        if (previous && previous->pictures[i] == c.pictures[i]) {
            if (!put(out, int32_t{-1})) return false;
            continue;
        }
        if (!put(out, static_cast<int32_t>(p.packed.size()))) return false;
        if (!p.packed.empty() && std::fwrite(p.packed.data(), 1, p.packed.size(), out) != p.packed.size()) return false;
    }
    // Flushing each checkpoint makes it reach the reader across the pipe at once instead of
    // sitting in the stdio buffer.
    return std::fflush(out) == 0;
}

bool readCheckpointPictures(FILE* in, CheckpointPictures& c, const CheckpointPictures* previous, std::string& error) {
    error.clear();
    // Resetting here means an early return never leaves pictures from an earlier call in `c`.
    c = CheckpointPictures{};
    // Failing to read the frame is taken as the clean end, so `error` stays empty.
    if (!get(in, c.frame)) return false;  // the end
    if (!get(in, c.picturesKept) || c.frame < 0) {
        error = "a checkpoint cut short";
        return false;
    }
    for (int i = 0; i < kRenderTargetCount; ++i) {
        if (!(c.picturesKept & (1u << i))) continue;
        int32_t width = 0, height = 0, size = 0;
        if (!get(in, width) || !get(in, height) || !get(in, size)) {
            error = "a checkpoint's picture cut short";
            return false;
        }
        // -1 reuses the previous checkpoint's shared picture, which must exist for the same
        // target.
        if (size == -1) {
            if (!previous || !(previous->picturesKept & (1u << i))) {
                error = "a picture kept from a checkpoint that has none";
                return false;
            }
            c.pictures[i] = previous->pictures[i];
            continue;
        }
        // Sizes are checked before the resize so a damaged header cannot ask for a huge
        // allocation.
        if (width < 0 || height < 0 || size < 0 || size > kMostPackedBytes) {
            error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " in " +
                    std::to_string(size) + " bytes";
            return false;
        }
        auto picture = std::make_shared<TargetPicture>();
        picture->width = width;
        picture->height = height;
        picture->packed.resize(static_cast<size_t>(size));
        if (size > 0 && std::fread(picture->packed.data(), 1, picture->packed.size(), in) != picture->packed.size()) {
            error = "a checkpoint's picture cut short";
            return false;
        }
        c.pictures[i] = std::move(picture);
    }
    return true;
}

bool startCheckpointFeed(CheckpointFeed& feed, const std::string& showtool, const std::vector<std::string>& arguments,
                         std::string& error) {
    std::string self = showtool;
    // With no program given, the running binary is found through /proc/self/exe. readlink does not
    // add a terminator, so the path is built from the returned length, and one byte is left spare.
    if (self.empty()) {
        char path[4096];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) {
            error = std::string("cannot find showtool itself: ") + std::strerror(errno);
            return false;
        }
        self.assign(path, static_cast<size_t>(length));
    }
    std::vector<std::string> args = {self, "checkpoints"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; dup2 clears close-on-exec on the
    // new descriptor, so only that end reaches the child.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int failed = posix_spawn(&feed.child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end, so the reader sees end of stream once the child
    // exits.
    close(pipeFds[1]);
    if (failed) {
        close(pipeFds[0]);
        feed.child = -1;
        error = std::string("cannot start showtool checkpoints: ") + std::strerror(failed);
        return false;
    }
    feed.stream = fdopen(pipeFds[0], "rb");
    feed.done = false;
    // The thread captures `feed` by reference, so the feed must outlive it until
    // stopCheckpointFeed joins it.
    feed.reader = std::thread([&feed] {
        char magic[sizeof kCheckpointStreamMagic];
        std::string why;
        if (std::fread(magic, 1, sizeof magic, feed.stream) != sizeof magic ||
            std::memcmp(magic, kCheckpointStreamMagic, sizeof magic) != 0) {
            why = "no checkpoint stream";
        } else {
            // `previous` holds shared pointers, so pictures sent as -1 keep pointing at live data
            // after `c` is overwritten.
            CheckpointPictures previous, c;
            bool first = true;
            while (readCheckpointPictures(feed.stream, c, first ? nullptr : &previous, why)) {
                {
                    std::lock_guard<std::mutex> lock(feed.mutex);
                    feed.arrived.push_back(c);
                }
                previous = c;
                first = false;
            }
        }
        {
            std::lock_guard<std::mutex> lock(feed.mutex);
            feed.error = why;
        }
        // The release store comes after `error` is set, so a reader that sees done also finds the
        // reason.
        feed.done.store(true, std::memory_order_release);
    });
    return true;
}

std::vector<CheckpointPictures> takeCheckpointPictures(CheckpointFeed& feed) {
    std::vector<CheckpointPictures> taken;
    // A feed that was never started has no stream and yields nothing, without locking.
    if (!feed.stream) return taken;
    std::lock_guard<std::mutex> lock(feed.mutex);
    // Swapping hands over every queued checkpoint and leaves `arrived` empty while holding the
    // lock only briefly.
    taken.swap(feed.arrived);
    return taken;
}

void stopCheckpointFeed(CheckpointFeed& feed) {
    if (feed.child > 0) {
        // The child is terminated and reaped first; its exit closes the write end and ends the
        // thread's read loop.
        kill(feed.child, SIGTERM);
        int status = 0;
        waitpid(feed.child, &status, 0);
        feed.child = -1;
    }
    // The writer is gone, so the reader sees the end of the stream.
    if (feed.reader.joinable()) feed.reader.join();
    // The stream is closed only after the join, because the thread reads from it.
    if (feed.stream) std::fclose(feed.stream);
    feed.stream = nullptr;
    feed.arrived.clear();
}
