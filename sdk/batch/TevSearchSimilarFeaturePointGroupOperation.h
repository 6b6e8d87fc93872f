// TevSearchSimilarFeaturePointGroupOperation: looks for unregistered face groups
// that resemble a person. Each group scores its best blob against the person's
// feature-point data (a face helper of its own compares them); a group reaching
// the person's threshold (the low 16 bits of the option word in thousandths, 0.62
// when none is stored) is a find. When there is one, kFoundGroupNotification is
// posted on the main thread with the operation as object.
#pragma once

#include "platform/OperationQueue.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class TevSearchSimilarFeaturePointGroupOperation : public pf::Operation {
public:
    static constexpr const char* kFoundGroupNotification = "TevSearchSimilarFeaturePointGroupOperationFoundGroup";
    static constexpr double kDefaultThreshold = 0.62;

    std::string className() const override { return "TevSearchSimilarFeaturePointGroupOperation"; }
    std::uint64_t individualID() const { return individualID_; }
    void setIndividualID(std::uint64_t id) { individualID_ = id; }

    // The threshold a person's option word holds.
    static double thresholdOfOptionWord(std::uint32_t option);

    void main() override;

    // After the run: the groups compared.
    std::size_t comparedCount() const { return compared_; }

private:
    std::atomic<std::uint64_t> individualID_{0};
    std::atomic<std::size_t> compared_{0};
};
