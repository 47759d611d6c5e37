-- ISO/IEC 15693 frames as `vornak decode CAPTURE --pcap FILE` writes them:
-- link type USER0 (147), a header of two bytes (the direction from the
-- reader's side: 0 reader to tag, 1 tag to reader; then 1 when the CRC bytes
-- are in the data, 0 when the chip added or checked them), then the frame.
-- Load it with `wireshark -X lua_script:vornak-iso15693.lua FILE`, or copy it
-- into Wireshark's personal plugins folder (Help > About > Folders).

local proto = Proto("vornak_iso15693", "ISO/IEC 15693 (vornak)")

local commands = {
    [0x01] = "Inventory", [0x02] = "Stay Quiet", [0x20] = "Read Single Block",
    [0x21] = "Write Single Block", [0x22] = "Lock Block", [0x23] = "Read Multiple Blocks",
    [0x24] = "Write Multiple Blocks", [0x25] = "Select", [0x26] = "Reset to Ready",
    [0x27] = "Write AFI", [0x28] = "Lock AFI", [0x29] = "Write DSFID", [0x2A] = "Lock DSFID",
    [0x2B] = "Get System Information", [0x2C] = "Get Multiple Block Security Status",
    [0x30] = "Extended Read Single Block", [0x31] = "Extended Write Single Block",
    [0x32] = "Extended Lock Block", [0x33] = "Extended Read Multiple Blocks",
    [0x34] = "Extended Write Multiple Blocks", [0x35] = "Authenticate", [0x36] = "Key Update",
    [0x37] = "Authenticate Communication", [0x38] = "Secure Communication", [0x39] = "Challenge",
    [0x3A] = "Read Buffer", [0x3B] = "Extended Get System Information",
    [0x3C] = "Extended Get Multiple Block Security Status",
    [0x3D] = "Fast Extended Read Multiple Blocks",
}

local errors = {
    [0x01] = "not supported", [0x02] = "not recognized", [0x03] = "option not supported",
    [0x0F] = "unknown error", [0x10] = "block not available", [0x11] = "already locked",
    [0x12] = "locked, cannot change", [0x13] = "not programmed", [0x14] = "not locked",
}

local directions = { [0] = "reader to tag", [1] = "tag to reader" }

local f = {
    direction = ProtoField.uint8("vornak_iso15693.direction", "Direction", base.DEC, directions),
    crc_in_data = ProtoField.bool("vornak_iso15693.crc_in_data", "CRC in the data"),
    flags = ProtoField.uint8("vornak_iso15693.flags", "Flags", base.HEX),
    command = ProtoField.uint8("vornak_iso15693.command", "Command", base.HEX, commands),
    manufacturer = ProtoField.uint8("vornak_iso15693.manufacturer", "IC manufacturer", base.HEX),
    uid = ProtoField.bytes("vornak_iso15693.uid", "UID (as sent, low byte first)"),
    error = ProtoField.uint8("vornak_iso15693.error", "Error code", base.HEX, errors),
    data = ProtoField.bytes("vornak_iso15693.data", "Data"),
    crc = ProtoField.uint16("vornak_iso15693.crc", "CRC", base.HEX),
}
proto.fields = f

local FLAG_INVENTORY, FLAG_ADDRESS, RESPONSE_ERROR = 0x04, 0x20, 0x01

function proto.dissector(buffer, pinfo, tree)
    if buffer:len() < 3 then return 0 end
    pinfo.cols.protocol = "ISO15693"
    local subtree = tree:add(proto, buffer(), "ISO/IEC 15693")
    local fromReader = buffer(0, 1):uint() == 0
    local crcInData = buffer(1, 1):uint() == 1
    subtree:add(f.direction, buffer(0, 1))
    subtree:add(f.crc_in_data, buffer(1, 1))
    local last = buffer:len()
    if crcInData and last >= 5 then
        subtree:add_le(f.crc, buffer(last - 2, 2))
        last = last - 2
    end
    local frame = buffer(2, last - 2):tvb()
    local flags = frame(0, 1):uint()
    subtree:add(f.flags, frame(0, 1))
    if fromReader then
        if frame:len() < 2 then return buffer:len() end
        local code = frame(1, 1):uint()
        subtree:add(f.command, frame(1, 1))
        local pos = 2
        local name = commands[code]
        if code >= 0xA0 and frame:len() > pos then
            subtree:add(f.manufacturer, frame(pos, 1))
            name = string.format("%s command 0x%02X (maker 0x%02X)", code >= 0xE0 and "proprietary" or "custom",
                code, frame(pos, 1):uint())
            pos = pos + 1
        end
        if bit.band(flags, FLAG_INVENTORY) == 0 and bit.band(flags, FLAG_ADDRESS) ~= 0 and frame:len() >= pos + 8 then
            subtree:add(f.uid, frame(pos, 8))
            pos = pos + 8
        end
        if frame:len() > pos then subtree:add(f.data, frame(pos)) end
        pinfo.cols.info = name or string.format("unknown command 0x%02X", code)
    else
        if bit.band(flags, RESPONSE_ERROR) ~= 0 and frame:len() >= 2 then
            subtree:add(f.error, frame(1, 1))
            pinfo.cols.info = "Error: " .. (errors[frame(1, 1):uint()] or string.format("0x%02X", frame(1, 1):uint()))
        else
            if frame:len() > 1 then subtree:add(f.data, frame(1)) end
            pinfo.cols.info = "Response"
        end
    end
    return buffer:len()
end

local encap = wtap_encaps and wtap_encaps.USER0 or wtap.USER0
DissectorTable.get("wtap_encap"):add(encap, proto)
