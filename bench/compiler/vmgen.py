"""Generated VM-language programs for the compiler's benchmark and fuzzer.

A program looks like what the development environment hands the compiler: a
preprocessed source. Each function of about 50 statements is written in the style of
hand-written code (a comment block, braces on lines of their own, a comment now and
then) and comes with what its header contributes: a prototype, the $extern definitions
of the registers it uses, and the empty lines that the preprocessor leaves for each
#define and line marker. The same program can be written as plain C, for comparison
with a C compiler.
"""

import random


class Program:
    def __init__(self, seed, statements_per_function=50):
        self.rng = random.Random(seed)
        self.per_function = statements_per_function
        self.functions = []  # each: list of (vm_line, c_line)
        self.globals = ["counter", "limit", "status"]

    def _stmt(self, fname, callable_functions):
        r = self.rng.random()
        g = self.rng.choice(self.globals)
        k = self.rng.randint(1, 300)
        if r < 0.30:
            return [f"x = y + {k};"]
        if r < 0.45:
            return [f"y = (x * b) >> 2;"]
        if r < 0.55:
            return [f"{g} = {g} + x;"]
        if r < 0.70:
            return ["if (x < b) {", "    z = y - a;", "} else {", "    z = x;", "}"]
        if r < 0.80:
            return ["while (x > 0) {", "    x = x - 1;", "}"]
        if r < 0.88 and callable_functions:
            callee = self.rng.choice(callable_functions)
            return [f"z = {callee}(x, {k});"]
        if r < 0.94:
            return [f"// keep {fname} within its limit"]
        return [f"z = z ^ {g};"]

    def add_function(self):
        index = len(self.functions)
        name = f"f{index}"
        earlier = [f"f{i}" for i in range(max(0, index - 5), index)]
        body = []
        count = 0
        while count < self.per_function:
            lines = self._stmt(name, earlier)
            if not lines[0].startswith("//"):
                count += 1
            body += lines
            if self.rng.random() < 0.1:
                body.append("")
        self.functions.append((name, body))

    def grow_to_lines(self, lines):
        while self.line_count() < lines:
            self.add_function()
        return self

    REGISTERS = 20          # $extern register definitions per function's header
    PREPROCESSOR_LINES = 120  # empty lines per function's header

    def line_count(self):
        header = 1 + self.REGISTERS + self.PREPROCESSOR_LINES
        return len(self.globals) + sum(header + len(b) + 8 for _, b in self.functions)

    def _header(self, name, vm):
        lines = [""] * self.PREPROCESSOR_LINES
        for k in range(self.REGISTERS):
            address = 0x8000 + 16 * len(self.functions) + k
            lines.append(f"$extern 0x{address:04x} global8u {name}_reg{k};" if vm else f"#define {name}_reg{k} (*(volatile unsigned char *)0x{address:04x})")
        lines.append(f"function {name}(a, b);" if vm else f"short {name}(short a, short b);")
        return lines

    def vm_source(self):
        out = [f"global {g};" for g in self.globals]
        for name, body in self.functions:
            out += self._header(name, True)
            out += ["", "/*", f" * {name}: one step of the generated control program.", " */",
                    f"function {name}(a, b) {{", "    local x, y, z;"]
            out += ["    " + line if line else "" for line in body]
            out += ["    return z;", "}"]
        return "\n".join(out) + "\n"

    def c_source(self):
        out = ["typedef short word;"] + [f"word {g};" for g in self.globals]
        for name, body in self.functions:
            out += self._header(name, False)
            out += ["", "/*", f" * {name}: one step of the generated control program.", " */",
                    f"word {name}(word a, word b) {{", "    word x = 0, y = 0, z = 0;"]
            out += ["    " + line if line else "" for line in body]
            out += ["    return z;", "}"]
        return "\n".join(out) + "\n"


def dense_program_filling(bytes_wanted, seed):
    """Functions of plain assignments until the image holds about bytes_wanted bytes."""
    rng = random.Random(seed)
    out = ["global total;"]
    size = 2
    index = 0
    while True:
        lines = [f"function d{index}(a) {{", "    local x, y;"]
        fsize = 2  # pushz_2 and the final ret
        for _ in range(50):
            k = rng.randint(4, 255)
            lines.append(f"    x = y + {k};")  # pushlv, push8u k, add, poplv
            fsize += 5
        if size + fsize > bytes_wanted:
            break
        out += lines + ["}"]
        size += fsize
        index += 1
    return "\n".join(out) + "\n", size
