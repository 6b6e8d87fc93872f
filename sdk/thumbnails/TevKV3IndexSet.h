// TevKV3IndexSet: a sorted set of thumbnail indexes, keyed-archivable (class
// "TevKV3IndexSet"). The archive of a drag also carries the process that made it
// and a token of the source view, so a drop can tell a drag of its own process
// from a look-alike of another program.
#pragma once

#include "platform/KeyedArchive.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TevKV3IndexSet : public pf::Object, public pf::Coding {
public:
    TevKV3IndexSet() = default;
    explicit TevKV3IndexSet(std::set<std::size_t> indexes) : indexes_(std::move(indexes)) {}
    std::string className() const override { return "TevKV3IndexSet"; }

    const std::set<std::size_t>& indexes() const { return indexes_; }
    std::size_t count() const { return indexes_.size(); }
    bool containsIndex(std::size_t i) const { return indexes_.count(i) != 0; }
    void addIndex(std::size_t i) { indexes_.insert(i); }
    std::vector<std::size_t> toVector() const { return {indexes_.begin(), indexes_.end()}; }

    std::int64_t processID() const { return pid_; }
    void setProcessID(std::int64_t pid) { pid_ = pid; }
    std::uint64_t sourceToken() const { return token_; }
    void setSourceToken(std::uint64_t t) { token_ = t; }

    void encodeWithCoder(pf::KeyedArchiver& coder) const override;
    static std::shared_ptr<TevKV3IndexSet> initWithCoder(pf::KeyedUnarchiver& coder);
    static void registerClass();

private:
    std::set<std::size_t> indexes_;
    std::int64_t pid_ = 0;
    std::uint64_t token_ = 0;
};
