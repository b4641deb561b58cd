// SPDX-License-Identifier: Apache-2.0
#pragma once
// The back end with one call at a time, for whole runs inside the fake tree.
// umockdev's preload keeps its table of emulated device descriptors without
// a lock: two threads opening or closing sg nodes at once corrupt it (lost
// entries, double frees). The station's own threads still run as they do;
// only their calls into the back end take turns.
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qv::tests {

// Puts a whole platform back end behind one mutex: the platform wrapper locks, forwards to the
// inner back end and returns its result. Objects that come from open() and openVolume() are
// wrapped too and share that mutex, so calls on an open object also take turns with calls on the
// platform. The mutex is not recursive, so code that holds it must not call a locking method or
// destroy a wrapped object. The volume notice calls go through without the lock.
class SerializedObject final : public platform::OpenObject {
  public:
    // Takes over the inner object, which must not be null because the methods use it unchecked.
    // The mutex is only referenced and must outlive this object.
    SerializedObject(std::unique_ptr<platform::OpenObject> inner, std::mutex& mutex)
        : inner_(std::move(inner)), mutex_(mutex) {}
    // Closing has to take its turn as well. The reset is explicit because members are destroyed
    // after this body, when the guard has already let go of the mutex.
    ~SerializedObject() override {
        std::lock_guard lock(mutex_);
        inner_.reset();
    }
    platform::PlatformError passThrough(platform::RequestFrame& frame,
                                        std::span<std::uint8_t> data) override {
        // The lock is held until the request has finished, so a slow request on one slot delays
        // the back-end calls of all the others.
        std::lock_guard lock(mutex_);
        return inner_->passThrough(frame, data);
    }
    platform::PlatformError deviceNumber(platform::DeviceNumber& out) override {
        std::lock_guard lock(mutex_);
        return inner_->deviceNumber(out);
    }
    platform::PlatformError driveGeometry() override {
        std::lock_guard lock(mutex_);
        return inner_->driveGeometry();
    }
    platform::PlatformError partitionInfo() override {
        std::lock_guard lock(mutex_);
        return inner_->partitionInfo();
    }
    platform::PlatformError read(std::span<std::uint8_t> buffer, std::uint32_t& done) override {
        std::lock_guard lock(mutex_);
        return inner_->read(buffer, done);
    }
    platform::PlatformError write(std::span<const std::uint8_t> buffer,
                                  std::uint32_t& done) override {
        std::lock_guard lock(mutex_);
        return inner_->write(buffer, done);
    }
    platform::PlatformError seek(std::int64_t offset, bool fromCurrent) override {
        std::lock_guard lock(mutex_);
        return inner_->seek(offset, fromCurrent);
    }
    platform::PlatformError flush() override {
        std::lock_guard lock(mutex_);
        return inner_->flush();
    }
    platform::PlatformError setCompressionOff() override {
        std::lock_guard lock(mutex_);
        return inner_->setCompressionOff();
    }
    platform::PlatformError setFileSize(std::uint64_t bytes) override {
        std::lock_guard lock(mutex_);
        return inner_->setFileSize(bytes);
    }

  private:
    std::unique_ptr<platform::OpenObject> inner_;
    std::mutex& mutex_;
};

// Borrows the inner platform and owns the mutex. Both must outlive the objects handed out, whose
// destructors still lock the mutex and close the inner object.
class SerializedPlatform final : public platform::Platform {
  public:
    explicit SerializedPlatform(platform::Platform& inner) : inner_(inner) {}

    // Held by test code that changes the bench while the station runs.
    std::mutex& mutex() { return mutex_; }

    platform::PlatformError listDiskInterfaces(std::vector<platform::DiskInterface>& out) override {
        std::lock_guard lock(mutex_);
        return inner_.listDiskInterfaces(out);
    }
    bool locateHubPort(const std::string& parentId, std::string& hubPath, int& port) override {
        std::lock_guard lock(mutex_);
        return inner_.locateHubPort(parentId, hubPath, port);
    }
    bool hubPathOpens(const std::string& hubPath) override {
        std::lock_guard lock(mutex_);
        return inner_.hubPathOpens(hubPath);
    }
    platform::OpenResult open(const std::string& path,
                              const platform::OpenOptions& options) override {
        std::lock_guard lock(mutex_);
        // The new object is wrapped while the lock is still held; that works because wrap() and
        // the SerializedObject constructor do not lock.
        return wrap(inner_.open(path, options));
    }
    std::vector<std::string> volumeRoots() override {
        std::lock_guard lock(mutex_);
        return inner_.volumeRoots();
    }
    platform::OpenResult openVolume(const std::string& root,
                                    const platform::OpenOptions& options) override {
        std::lock_guard lock(mutex_);
        return wrap(inner_.openVolume(root, options));
    }
    platform::PlatformError volumeInformation(const std::string& root,
                                              platform::VolumeInformation& out) override {
        std::lock_guard lock(mutex_);
        return inner_.volumeInformation(root, out);
    }
    platform::PlatformError deleteFile(const std::string& path) override {
        std::lock_guard lock(mutex_);
        return inner_.deleteFile(path);
    }
    platform::PlatformError requestEject(const std::string& parentId) override {
        std::lock_guard lock(mutex_);
        return inner_.requestEject(parentId);
    }
    bool noInstallPending() override {
        std::lock_guard lock(mutex_);
        return inner_.noInstallPending();
    }
    // Notices open no device; unlocked, so a handler may call back in.
    void setVolumeNoticeHandler(
        std::function<void(const platform::VolumeNotice&)> handler) override {
        inner_.setVolumeNoticeHandler(std::move(handler));
    }
    int volumeNoticeDescriptor() override { return inner_.volumeNoticeDescriptor(); }
    // The handler may run inside this call and open a volume through this wrapper; with the mutex
    // held here, that open would wait for its own thread.
    void pollVolumeNotices() override { inner_.pollVolumeNotices(); }
    std::string backendName() const override { return inner_.backendName(); }

  private:
    // A failed open has no object and passes through unchanged. On success only the object pointer
    // is replaced, so the rest of the result, such as its error, reaches the caller as the back
    // end set it.
    platform::OpenResult wrap(platform::OpenResult opened) {
        if (opened.object) {
            opened.object = std::make_unique<SerializedObject>(std::move(opened.object), mutex_);
        }
        return opened;
    }

    platform::Platform& inner_;
    // One mutex for the platform and its objects: with one for each object, two slots could still
    // open and close nodes at the same moment.
    std::mutex mutex_;
};

}  // namespace qv::tests
