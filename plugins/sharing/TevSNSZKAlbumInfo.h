// TevSNSZKAlbumInfo: one album of the photo storage member, a thin view of one
// "event" element of the album-list answer.
#pragma once

#include "sdk/zknet/TevZKProtocolNode.h"

#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

class TevSNSZKAlbumInfo : public pf::Object {
public:
    explicit TevSNSZKAlbumInfo(std::shared_ptr<TevZKProtocolNode> eventNode = nullptr) : eventNode_(std::move(eventNode)) {}
    std::string className() const override { return "TevSNSZKAlbumInfo"; }

    const std::shared_ptr<TevZKProtocolNode>& eventNode() const { return eventNode_; }
    void setEventNode(std::shared_ptr<TevZKProtocolNode> node) { eventNode_ = std::move(node); }

    // The texts of "eventName" and "nsEventId"; empty when absent.
    std::string albumName() const { return childText("eventName"); }
    std::string albumID() const { return childText("nsEventId"); }
    // "eventImageNumber" as an unsigned 32-bit number; 0 when absent or not a number.
    std::uint32_t imageCount() const;

private:
    std::string childText(const char* name) const;
    std::shared_ptr<TevZKProtocolNode> eventNode_;
};
