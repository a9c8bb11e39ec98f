// The BACnet/IP reply reader: any datagram is read without going past its end,
// and what it accepts holds together.
#include "FuzzCommon.h"
#include "bacnet/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly the input's bytes: a read past them is caught by ASan.
    const QByteArray datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    const Bacnet::TMessage m = Bacnet::Decode(datagram);
    using Kind = Bacnet::TMessage::Kind;
    FUZZ_CHECK((m.Type == Kind::Invalid) == !m.Problem.isEmpty());
    FUZZ_CHECK(m.Type == Kind::Invalid || size <= size_t(Bacnet::Max_Datagram));
    if (m.Type == Kind::I_Am) {
        FUZZ_CHECK(m.I_Am.Instance <= Bacnet::Max_Instance && m.I_Am.Segmentation <= 3);
        // An I-Am read back from its own encoding reads the same.
        if (m.I_Am.Vendor_Id <= 0xFFFF) {
            const Bacnet::TMessage again = Bacnet::Decode(
                Bacnet::Encode_I_Am(m.I_Am.Instance, m.I_Am.Max_Apdu, m.I_Am.Segmentation,
                                    quint16(m.I_Am.Vendor_Id), m.Source()));
            FUZZ_CHECK(again.Type == Kind::I_Am && again.I_Am.Instance == m.I_Am.Instance &&
                       again.I_Am.Max_Apdu == m.I_Am.Max_Apdu &&
                       again.I_Am.Vendor_Id == m.I_Am.Vendor_Id && again.Source() == m.Source());
        }
    }
    if (m.Type == Kind::I_Am_Router) {
        FUZZ_CHECK(!m.Networks.isEmpty() && m.Networks.size() * 2 < qsizetype(size));
        const Bacnet::TMessage again =
            Bacnet::Decode(Bacnet::Encode_I_Am_Router_To_Network(m.Networks));
        FUZZ_CHECK(again.Type == Kind::I_Am_Router && again.Networks == m.Networks);
    }
    // A BBMD's tables: whole 10-octet entries, and written back as they were read.
    if (m.Type == Kind::Read_Bdt_Ack) {
        FUZZ_CHECK(size == size_t(4 + 10 * m.Link.Bdt.size()));
        FUZZ_CHECK(Bacnet::Decode(Bacnet::Encode_Read_Bdt_Ack(m.Link.Bdt)).Link.Bdt == m.Link.Bdt);
    }
    if (m.Type == Kind::Read_Fdt_Ack) {
        FUZZ_CHECK(size == size_t(4 + 10 * m.Link.Fdt.size()));
        FUZZ_CHECK(Bacnet::Decode(Bacnet::Encode_Read_Fdt_Ack(m.Link.Fdt)).Link.Fdt == m.Link.Fdt);
    }
    // A source behind a router has a network and a MAC of a data link's length.
    if (m.Source().Routed())
        FUZZ_CHECK(m.Source().Network != 0xFFFF && !m.Source().Mac.isEmpty() &&
                   m.Source().Mac.size() <= Bacnet::Max_Mac_Length);
    if (m.Type == Kind::Read_Property_Ack && m.Ack.Value.Type == Bacnet::TValue::Kind::Text) {
        // A decoded text is no longer than its bytes; one without a decoder is
        // named by its character set.
        FUZZ_CHECK(!m.Ack.Value.Text_Decoded || m.Ack.Value.Text.size() < qsizetype(size));
        FUZZ_CHECK(m.Ack.Value.Text_Decoded ||
                   m.Ack.Value.Text ==
                       QStringLiteral("(text in character set %1)").arg(m.Ack.Value.Character_Set));
    }
    if (m.Type == Kind::Read_Property_Ack) {
        // An object of the identifier's 10 and 22 bits; octets no longer than the input.
        FUZZ_CHECK(m.Ack.Object.Type <= 1023 && m.Ack.Object.Instance <= Bacnet::Max_Instance);
        FUZZ_CHECK(m.Ack.Value.Object.Type <= 1023 &&
                   m.Ack.Value.Object.Instance <= Bacnet::Max_Instance);
        FUZZ_CHECK(m.Ack.Value.Octets.size() < qsizetype(size));
        FUZZ_CHECK(m.Ack.Value.Type != Bacnet::TValue::Kind::None);
    } else {
        FUZZ_CHECK(!m.Ack.Array_Index && m.Ack.Value.Type == Bacnet::TValue::Kind::None);
    }
    return 0;
}
