/*
 * Turns the finished instruction tree into the build outputs by walking it in address order, with
 * one callback before a node's left subtree and one after it. The writers hand state on:
 * write_symbols fills the symbol list, write_binfile fills the memory image, write_header reads
 * both and write_intelhex reads the image again. They have to run in that order, after codegen has
 * set the addresses. write_header also installs the default section when none was declared, and
 * without it write_intelhex would have no section to print.
 */
#include "output.h"

#include "insn.h"
#include "textsink.h"

#include <array>
#include <bitset>
#include <vector>

namespace {

struct symbol_s {
    const char* name;
    std::uint16_t addr;
};
// In the order of the ".sym" file; the header lists them the other way round.
std::vector<symbol_s> symbols;

constexpr long kCells = 0x10000;

struct image_s {
    std::array<std::uint8_t, kCells> bytes{};
    // Tells written cells from those that merely hold the zero fill; a program byte of 0 counts as
    // written.
    std::bitset<kCells> written;
    std::bitset<kCells> covered;
    long length = 0;  // one more than the highest written address, up to 65,536
};
image_s image;

// Sums in a type wider than an address, so that a total above 65,536 shows instead of wrapping.
// Gaps left by assigned addresses don't count.
unsigned long long program_size(nbr_insn_s* root)
{
    unsigned long long total = 0;
    insn_walk(
        root, [](nbr_insn_s*) {}, [&](nbr_insn_s* n, int, insn_link) { total += insn_size(n); });
    return total;
}

void write_bindata(std::uint16_t address, std::uint8_t value)
{
    if (image.written[address])
        nbr_fail(1, "Double-write on memory cell 0x%04x!\n", address);
    image.bytes[address] = value;
    image.written[address] = true;
    // Kept as a long because a write to cell 0xFFFF makes the length 65,536, which 16 bits can't
    // hold.
    image.length = std::max(image.length, static_cast<long>(address) + 1);
}

// Recomputes the addresses while writing and compares them with those stored in the nodes, so that
// a disagreement stops the run instead of yielding jumps to wrong places. A node's bytes follow
// its left subtree, in the order data, opcode, operand, and the right subtree continues from
// there.
void prep_bindata(nbr_insn_s* root)
{
    std::uint16_t running = 0;
    insn_walk(
        root,
        [&](nbr_insn_s* n) {
            const std::uint16_t addr = n->has_set_addr ? n->set_addr : running;
            if (addr != n->addr)
                nbr_internal_error("node address differs from its assigned address in output");
            running = addr;
        },
        [&](nbr_insn_s* n, int, insn_link) {
            if (running != n->inner_addr)
                nbr_internal_error("left subtree ends off its node's inner address in output");
            if (n->initdata) {
                for (unsigned i = 0; i < n->data_len; ++i)
                    write_bindata(static_cast<std::uint16_t>(running + i), n->initdata[i]);
            }
            // Advances over reserved data too, though nothing was written for it, so those cells
            // stay unmarked.
            running = static_cast<std::uint16_t>(running + n->data_len);
            if (n->has_opcode)
                write_bindata(running++, n->opcode);
            // Operands go out high byte first: 0x1234 becomes 0x12, 0x34. A one-byte operand skips
            // the first write.
            const auto arg = static_cast<std::uint16_t>(n->arg_val);
            if (n->has_arg_data == 2)
                write_bindata(running++, static_cast<std::uint8_t>(arg >> 8));
            if (n->has_arg_data >= 1)
                write_bindata(running++, static_cast<std::uint8_t>(arg & 0xFF));
        });
}

// The highest written address from begin to end, or begin - 1 when none is written.
long last_written(const nbr_section_s* s)
{
    // The counter is signed and wider than an address, so for a section that begins at 0 it can
    // reach -1 and end the loop.
    for (long a = s->end; a >= static_cast<long>(s->begin); --a)
        if (image.written[static_cast<std::size_t>(a)])
            return a;
    return static_cast<long>(s->begin) - 1;
}

nbr_section_s default_section{"SRAM", 0x0000, 0xFFFF, nullptr};

}  // namespace

void write_debug(std::FILE* file)
{
    TextSink out(file);
    out << "\nTotal code and data length: ";
    out.dec(codegen_len);
    insn_walk(
        codegen_insn,
        [&](nbr_insn_s* n) {
            if (n->symbol) {
                out << "\n\n" << n->symbol << " @ ";
                out.hex(n->addr, 4, true) << ":";
            }
        },
        [&](nbr_insn_s* n, int, insn_link) {
            if (!n->has_opcode && !n->data_len)
                return;
            if (n->data_len) {
                out << " D[";
                out.dec(n->data_len) << "]";
            }
            if (n->initdata) {
                out.put('=');
                for (unsigned i = 0; i < n->data_len; ++i)
                    out.hex(n->initdata[i], 2, true);
            }
            if (n->has_opcode)
                out.put(' ').hex(n->opcode, 2, true);
            if (n->has_arg_data == 1)
                out.put('.').hex(static_cast<std::uint8_t>(n->arg_val), 2, true);
            else if (n->has_arg_data == 2)
                out.put('.').hex(static_cast<std::uint16_t>(n->arg_val), 4, true);
            if (n->arg_is_relative)
                out.put('r');
            else if (n->arg_addr)
                out.put('a');
        });
    out << "\n\n";
}

void write_symbols(std::FILE* file)
{
    TextSink out(file);
    symbols.clear();
    insn_walk(
        codegen_insn,
        [&](nbr_insn_s* n) {
            if (!n->symbol)
                return;
            const char* kind = n->data_len ? "data" : n->opcode ? "code" : n->set_addr ? "address" : "other";
            out.hex(n->addr, 4, true) << " " << n->symbol << " (" << kind << ")\n";
            symbols.push_back({n->symbol, n->addr});
        },
        [](nbr_insn_s*, int, insn_link) {});
}

void write_binfile(std::FILE* file)
{
    // Start from an empty image, as marks left by an earlier run would count as double writes.
    image.bytes.fill(0);
    image.written.reset();
    image.length = 0;
    // Addresses wrap at 65,536: a program larger than the image runs onto its own earlier
    // bytes wherever it is placed. Reserved bytes are never written, so no double write
    // would tell of them; the size does, whatever the bytes are.
    const unsigned long long size = program_size(codegen_insn);
    if (size > kCells)
        nbr_fail(1, "Program does not fit in the 64 KiB image: its code and data take %llu bytes!\n", size);
    prep_bindata(codegen_insn);
    // The output starts at address 0 whatever the lowest used address is, and gaps go out as
    // zeros.
    std::fwrite(image.bytes.data(), 1, static_cast<std::size_t>(image.length), file);
}

long write_header(std::FILE* file)
{
    if (!sections)
        sections = &default_section;
    TextSink out(file);
    image.covered.reset();
    for (auto s = symbols.rbegin(); s != symbols.rend(); ++s) {
        out << "#define NIMBREL_SYM_" << s->name << " 0x";
        out.hex(s->addr, 4) << "\n";
    }
    for (const nbr_section_s* s = sections; s; s = s->next) {
        const long last = last_written(s);
        out.printf("#define NIMBREL_SECT_%s_BEGIN 0x%04x\n", s->name, s->begin);
        out.printf("#define NIMBREL_SECT_%s_END 0x%04x\n", s->name, s->end);
        out.printf("#define NIMBREL_SECT_%s_DATA", s->name);
        // Stops at the last written cell, so a trailing reserved area is left out, while gaps
        // before it are printed as 0. With nothing written, last is begin - 1 and the list is
        // empty.
        for (long a = s->begin; a <= last; ++a) {
            out.put(a == s->begin ? ' ' : ',').dec(image.bytes[static_cast<std::size_t>(a)]);
            image.covered[static_cast<std::size_t>(a)] = true;
        }
        out.put('\n');
    }
    for (long a = 0; a < kCells; ++a)
        if (image.written[static_cast<std::size_t>(a)] && !image.covered[static_cast<std::size_t>(a)])
            return a;
    return -1;
}

namespace {
// Writes one record, closed by a checksum that brings the sum of its bytes to 0 modulo 256. The
// end record has count 0, address 0 and type 1, so its sum is 1 and its checksum 0xFF.
void ihex_line(TextSink& out, std::uint16_t address, std::uint8_t type, const std::uint8_t* data, unsigned count)
{
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    out.put(':').hex(count, 2).hex(address, 4).hex(type, 2);
    for (unsigned i = 0; i < count; ++i) {
        out.hex(data[i], 2);
        sum += data[i];
    }
    out.hex((0x100 - (sum & 0xFF)) & 0xFF, 2) << "\n";
}
}  // namespace

void write_intelhex(std::FILE* file)
{
    TextSink out(file);
    for (const nbr_section_s* s = sections; s; s = s->next) {
        const long last = last_written(s);
        for (long a = s->begin; a <= last; a += 32) {
            const auto count = static_cast<unsigned>(std::min<long>(32, last - a + 1));
            ihex_line(out, static_cast<std::uint16_t>(a), 0, &image.bytes[static_cast<std::size_t>(a)], count);
        }
    }
    ihex_line(out, 0, 1, nullptr, 0);
}
