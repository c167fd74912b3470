/*
 * Turns script text into syntax trees by recursive descent, with one token of state in tok_ that
 * the parsing methods test and consume. Statements call down into expressions, and expressions
 * fall through assignment, conditional, binary, unary, postfix and primary parsing in that order.
 * Each function body gets a Scope that numbers its local names and collects its calls by name, and
 * parseLambda settles those once the body is complete. A current token must be loaded before any
 * parsing method runs, which the two public entry points do first. codeOf goes the other way,
 * rebuilding code for a function value from its stored text.
 */
#include "esc/parser.h"

#include <unordered_map>

namespace esc {

namespace {

// Stamps the source line on the node at creation. Callers pass a line saved before parsing the
// children, because tok_ has moved on by the time most nodes are filled.
template <typename T, typename... A> std::unique_ptr<T> make(int line, A&&... a)
{
    auto n = std::make_unique<T>(std::forward<A>(a)...);
    n->line = line;
    return n;
}

// Must equal the highest level in kBinaryOps: parseBinary hands over to parseUnary just above it,
// so an operator at a higher level would not be recognised.
constexpr int kBinaryLevels = 10;

// The binary operators by precedence level, 1 binding loosest.
struct BinarySpelling {
    int level;
    const char* text;
    Op op;
};
constexpr BinarySpelling kBinaryOps[] = {
    {1, "||", Op::Or},   {2, "&&", Op::And},  {3, "|", Op::BitOr}, {4, "^", Op::BitXor}, {5, "&", Op::BitAnd},
    {6, "==", Op::Eq},   {6, "!=", Op::Ne},   {7, "<", Op::Lt},    {7, ">", Op::Gt},     {7, "<=", Op::Le},
    {7, ">=", Op::Ge},   {8, "<<", Op::Shl},  {8, ">>", Op::Shr},  {9, "+", Op::Add},    {9, "-", Op::Sub},
    {10, "*", Op::Mul},  {10, "/", Op::Div},  {10, "%", Op::Mod},
};

// Leaves op untouched when nothing matches, so parseBinary can reuse its variable as a loop
// condition.
bool binaryOp(const Token& t, int level, Op& op)
{
    if (t.type != Tok::Punct)
        return false;
    for (const BinarySpelling& b : kBinaryOps) {
        if (b.level == level && t.text == b.text) {
            op = b.op;
            return true;
        }
    }
    return false;
}

// A compound form yields its plain arithmetic operator, so "+=" gives Op::Add; Op::Assign stands
// for a store with no arithmetic.
bool assignOp(const Token& t, Op& op)
{
    if (t.type != Tok::Punct)
        return false;
    const std::string& s = t.text;
    if (s == "=") op = Op::Assign;
    else if (s == "+=") op = Op::Add;
    else if (s == "-=") op = Op::Sub;
    else if (s == "*=") op = Op::Mul;
    else if (s == "/=") op = Op::Div;
    else if (s == "%=") op = Op::Mod;
    else return false;
    return true;
}

} // namespace

// Counts one level of recursion against a limit shared by statements and expressions, so deeply
// nested input ends in an error and not in a stack overflow.
Parser::Nest::Nest(Parser& parser) : p(parser)
{
    if (++p.depth_ > limits::kSyntaxNesting)
        p.error("nesting too deep");
}

Parser::Parser(std::string_view source, std::string file, int firstLine)
    : scanner_(source, std::move(file), firstLine)
{
}

void Parser::advance()
{
    // Must be saved before tok_ is replaced. sourceText callers and parseLambda use it as the end
    // of the text consumed so far.
    prevEnd_ = tok_.end;
    if (hasNext_) {
        tok_ = std::move(next_);
        hasNext_ = false;
    } else
        tok_ = scanner_.next();
}

// Looks one token past tok_ without consuming it. The token waits in next_ until advance takes it,
// so repeated calls give the same one.
const Token& Parser::peek()
{
    if (!hasNext_) {
        next_ = scanner_.next();
        hasNext_ = true;
    }
    return next_;
}

bool Parser::accept(std::string_view p)
{
    if (!at(p))
        return false;
    advance();
    return true;
}

void Parser::expect(std::string_view p)
{
    if (!accept(p))
        error("expected '" + std::string(p) + "'");
}

// Quotes the current token as the source spells it. It relies on error not returning: otherwise
// end of file would be reported twice, and parsePrimary would run off its end without a result.
void Parser::unexpected() const
{
    if (tok_.type == Tok::End)
        error("unexpected end of file");
    error("unexpected '" + std::string(scanner_.source().substr(tok_.begin, tok_.end - tok_.begin)) + "'");
}

std::string Parser::name()
{
    if (tok_.type != Tok::Name)
        unexpected();
    std::string n = tok_.text;
    advance();
    return n;
}

// The first mention of a name makes it a local of the current function; there is no declaration.
// Slots run from 0 in order of first mention, which holds because entries are only added. scope_
// must be set, so this works only inside parseLambda.
int Parser::slotOf(const std::string& n)
{
    const auto it = scope_->slots.find(n);
    if (it != scope_->slots.end())
        return it->second;
    const int s = static_cast<int>(scope_->slots.size());
    scope_->slots.emplace(n, s);
    return s;
}

// Returns the source between two offsets. Text with no newline or comment mark is copied as is;
// otherwise it is scanned again and the tokens are joined by single spaces, so "a +" followed by
// "b" on the next line becomes "a + b". A "//" inside a string literal merely takes the slower
// path.
std::string Parser::sourceText(std::size_t begin, std::size_t end) const
{
    const std::string_view slice = scanner_.source().substr(begin, end - begin);
    if (slice.find('\n') == std::string_view::npos && slice.find("//") == std::string_view::npos &&
        slice.find("/*") == std::string_view::npos)
        return std::string(slice);
    // Kept on one line without comments, so the text reads back the same anywhere.
    std::string out;
    Scanner again(slice, scanner_.file());
    for (Token t = again.next(); t.type != Tok::End; t = again.next()) {
        if (!out.empty())
            out += ' ';
        // Copies the raw spelling and not the token's text, so literals keep their source form.
        // The offsets count from the start of slice, since that is what this scanner reads.
        out += slice.substr(t.begin, t.end - t.begin);
    }
    return out;
}

// Reads a run of definitions of the form name(params) {body} until the end of input. Repeated
// names are all kept, in source order; choosing between them is left to the caller.
std::vector<std::pair<std::string, Value>> Parser::parseFile()
{
    std::vector<std::pair<std::string, Value>> defs;
    advance();
    while (tok_.type != Tok::End) {
        if (tok_.type != Tok::Name)
            unexpected();
        std::string n = name();
        if (!at("("))
            expect("(");
        defs.emplace_back(std::move(n), parseLambda(scanner_.file()));
    }
    return defs;
}

// Accepts exactly one parameter list and body; a token after the closing brace is an error.
std::shared_ptr<const FunctionCode> Parser::parseFunctionText()
{
    advance();
    Value v = parseLambda(scanner_.file());
    if (tok_.type != Tok::End)
        unexpected();
    return v.lambda().code;
}

// Parses from "(" through the closing "}" and leaves tok_ after it. The function gets a fresh
// Scope, so its names never resolve to slots of an enclosing function, and the outer Scope is put
// back at the end.
Value Parser::parseLambda(std::string_view file)
{
    Scope scope;
    Scope* outer = scope_;
    scope_ = &scope;
    auto code = std::make_shared<FunctionCode>();
    code->file = std::string(file);
    LambdaData l;
    l.file = code->file;
    expect("(");
    if (!at(")")) {
        for (;;) {
            if (accept("...")) {
                l.variadic = true;
                break;
            }
            Param p;
            p.inout = accept("&");
            // Tested before slotOf, which would quietly give both parameters the same slot.
            if (tok_.type == Tok::Name && scope.slots.count(tok_.text))
                error("duplicate parameter '" + tok_.text + "'");
            p.name = name();
            // Slots are recorded one by one because names in a default take slots too: in (a = x,
            // b), a gets 0, x gets 1 and b gets 2, so paramSlots is {0, 2}.
            code->paramSlots.push_back(slotOf(p.name));
            if (accept("=")) {
                const std::size_t begin = tok_.begin;
                code->defaults.push_back(parseCond());
                p.defaultText = sourceText(begin, prevEnd_);
            } else
                code->defaults.push_back(nullptr);
            l.params.push_back(std::move(p));
            if (!accept(","))
                break;
        }
    }
    expect(")");
    // minArgs ends as one more than the index of the last parameter without a default: (a, b = 1)
    // needs 1, while (a = 1, b) needs 2. An empty defaultText reliably means no default, since
    // parseCond consumes at least one token.
    for (std::size_t i = 0; i < l.params.size(); ++i)
        if (l.params[i].defaultText.empty())
            code->minArgs = static_cast<int>(i + 1);
    // Reserves the slot even if the body never mentions argv; a mention in the body then finds
    // this same slot.
    if (l.variadic)
        code->argvSlot = slotOf("argv");
    // Checks for the brace without consuming it, so that its line and end offset can still be read
    // from tok_.
    if (!at("{"))
        expect("{");
    l.line = tok_.line;
    const std::size_t open = tok_.end;
    const int line = tok_.line;
    advance();
    {
        Nest n(*this);
        code->body = parseBlockBody(line);
    }
    // prevEnd_ now lies just past the closing brace, and the -1 leaves that brace out. For
    // "(){x;}" open is 3 and prevEnd_ is 6, so the two characters "x;" are kept.
    l.body = std::string(scanner_.source().substr(open, prevEnd_ - 1 - open));
    // Calls by name wait until here because a later mention can still make the name a local: in
    // "f(); f = 1;" the call gets the slot of f. A name without a slot gets -1. The raw pointers
    // stay valid because the nodes are owned by the tree and do not move.
    for (CallExpr* c : scope.calls) {
        const auto it = scope.slots.find(c->name);
        c->slot = it == scope.slots.end() ? -1 : it->second;
    }
    code->slots = static_cast<int>(scope.slots.size());
    l.code = std::move(code);
    scope_ = outer;
    return Value::lambda(std::move(l));
}

// The caller has already consumed "{"; this consumes the matching "}". The end-of-file test makes
// a missing brace report what was expected.
StmtPtr Parser::parseBlockBody(int line)
{
    auto b = make<Block>(line);
    while (!at("}")) {
        if (tok_.type == Tok::End)
            expect("}");
        b->items.push_back(parseStatement());
    }
    advance();
    return b;
}

StmtPtr Parser::parseStatement()
{
    Nest nest(*this);
    const int line = tok_.line;
    if (accept(";"))
        return make<EmptyStmt>(line);
    if (accept("{"))
        return parseBlockBody(line);
    if (tok_.type == Tok::Keyword) {
        const std::string kw = tok_.text;
        if (kw == "if") {
            advance();
            auto s = make<IfStmt>(line);
            // An "else if" goes round the loop instead of recursing, so a long chain costs no
            // nesting depth. conds[i] belongs to bodies[i]. With nested ifs, the inner
            // parseStatement takes an "else" first, so it binds to the nearest "if".
            for (;;) {
                expect("(");
                s->conds.push_back(parseAssign());
                expect(")");
                s->bodies.push_back(parseStatement());
                if (!accept("else"))
                    break;
                if (!accept("if")) {
                    s->otherwise = parseStatement();
                    break;
                }
            }
            return s;
        }
        if (kw == "while" || kw == "do") {
            advance();
            auto s = make<WhileStmt>(line);
            s->testFirst = kw == "while";
            if (s->testFirst) {
                expect("(");
                s->cond = parseAssign();
                expect(")");
            }
            // These counts let break and continue be checked while parsing. They live in the
            // Scope, so a function literal inside a loop body cannot break out of that loop.
            ++scope_->loops;
            ++scope_->breakables;
            s->body = parseStatement();
            --scope_->loops;
            --scope_->breakables;
            if (!s->testFirst) {
                expect("while");
                expect("(");
                s->cond = parseAssign();
                expect(")");
                accept(";");
            }
            return s;
        }
        if (kw == "for") {
            advance();
            expect("(");
            // Both forms may open with an expression, so it is parsed before the form is known; a
            // following "in" selects the iteration form and requires something assignable.
            ExprPtr first;
            if (!at(";")) {
                first = parseAssign();
                if (at("in")) {
                    if (!first->isLvalue())
                        unexpected();
                    advance();
                    auto s = make<ForInStmt>(line);
                    s->target = std::move(first);
                    s->source = parseAssign();
                    expect(")");
                    ++scope_->loops;
                    ++scope_->breakables;
                    s->body = parseStatement();
                    --scope_->loops;
                    --scope_->breakables;
                    return s;
                }
            }
            // Omitted parts stay null, so "for (;;)" has no init, cond or step.
            auto s = make<ForStmt>(line);
            s->init = std::move(first);
            expect(";");
            if (!at(";"))
                s->cond = parseAssign();
            expect(";");
            if (!at(")"))
                s->step = parseAssign();
            expect(")");
            ++scope_->loops;
            ++scope_->breakables;
            s->body = parseStatement();
            --scope_->loops;
            --scope_->breakables;
            return s;
        }
        if (kw == "switch") {
            advance();
            auto s = make<SwitchStmt>(line);
            expect("(");
            s->subject = parseAssign();
            expect(")");
            expect("{");
            // Only breakables is raised, so a continue inside a switch refers to the enclosing
            // loop and is rejected if there is none.
            ++scope_->breakables;
            bool hasDefault = false;
            while (!at("}")) {
                if (tok_.type == Tok::End)
                    expect("}");
                if (accept("case")) {
                    s->labels.push_back(parseCond());
                    // Statements of all cases share one list, and starts[i] is where label i
                    // enters it. "case 1: a; b; case 2: c;" gives starts 0 and 2; adjacent labels
                    // share an index.
                    s->starts.push_back(s->items.size());
                    expect(":");
                } else if (at("default")) {
                    if (hasDefault)
                        unexpected();
                    hasDefault = true;
                    advance();
                    // A null label marks default, keeping labels and starts parallel.
                    s->labels.push_back(nullptr);
                    s->starts.push_back(s->items.size());
                    expect(":");
                } else
                    s->items.push_back(parseStatement());
            }
            advance();
            --scope_->breakables;
            return s;
        }
        if (kw == "break" || kw == "continue") {
            if (kw == "break" ? !scope_->breakables : !scope_->loops)
                unexpected();
            advance();
            auto s = make<JumpStmt>(line);
            s->flow = kw == "break" ? Flow::Break : Flow::Continue;
            expect(";");
            return s;
        }
        if (kw == "return") {
            advance();
            auto s = make<ReturnStmt>(line);
            if (!accept(";")) {
                s->value = parseAssign();
                expect(";");
            }
            return s;
        }
        // void and self can begin an expression, so they go on to the expression statement below.
        if (kw != "void" && kw != "self")
            unexpected();
    }
    // "#f(x) {...}" builds the same kind of tree as "f = @(x) {...};", but needs no semicolon. "."
    // before the name targets an instance member and ":" a global.
    if (accept("#")) {
        ExprPtr target;
        const int tline = tok_.line;
        if (accept(".")) {
            auto r = make<InstanceRef>(tline);
            r->key = Value::string(name());
            target = std::move(r);
        } else if (accept(":")) {
            auto r = make<GlobalRef>(tline);
            r->name = name();
            target = std::move(r);
        } else {
            auto r = make<LocalRef>(tline);
            // Runs before parseLambda switches scopes, so the slot belongs to the enclosing
            // function.
            r->slot = slotOf(name());
            target = std::move(r);
        }
        if (!at("("))
            expect("(");
        auto lit = make<LambdaLit>(line);
        lit->proto = parseLambda(scanner_.file());
        auto a = make<AssignExpr>(line);
        a->op = Op::Assign;
        a->setTarget(std::move(target));
        a->value = std::move(lit);
        auto s = make<ExprStmt>(line);
        s->expr = std::move(a);
        return s;
    }
    auto s = make<ExprStmt>(line);
    s->expr = parseAssign();
    expect(";");
    return s;
}

ExprPtr Parser::parseAssign()
{
    ExprPtr lhs = parseCond();
    Op op;
    if (!assignOp(tok_, op))
        return lhs;
    // An append target accepts plain "=" only, not the compound forms.
    if (!lhs->isLvalue() || (op != Op::Assign && dynamic_cast<AppendExpr*>(lhs.get())))
        unexpected();
    Nest n(*this);
    auto a = make<AssignExpr>(tok_.line);
    advance();
    a->op = op;
    a->setTarget(std::move(lhs));
    // Recursing here groups to the right: a = b = 1 assigns to b first in the tree's nesting, as a
    // = (b = 1).
    a->value = parseAssign();
    return a;
}

ExprPtr Parser::parseCond()
{
    ExprPtr c = parseBinary(1);
    if (!at("?"))
        return c;
    Nest n(*this);
    auto e = make<CondExpr>(tok_.line);
    advance();
    e->cond = std::move(c);
    // The middle part may be an assignment, while the last part recurses at this level, so a ? b :
    // c ? d : e reads as a ? b : (c ? d : e).
    e->a = parseAssign();
    expect(":");
    e->b = parseCond();
    return e;
}

// Operands come from level + 1, so tighter operators end up deeper: for 1 + 2 * 3, level 9 takes 1
// on the left and gets 2 * 3 back whole as the right operand.
ExprPtr Parser::parseBinary(int level)
{
    if (level > kBinaryLevels)
        return parseUnary();
    ExprPtr left = parseBinary(level + 1);
    Op op;
    if (!binaryOp(tok_, level, op))
        return left;
    // Levels 1 and 2 hold one operator each, so the whole run shares op: a && b && c is one node
    // with three items. tok_ is still on the first operator when the loop starts.
    if (op == Op::And || op == Op::Or) {
        auto chain = make<LogicChain>(tok_.line);
        chain->op = op;
        chain->items.push_back(std::move(left));
        while (binaryOp(tok_, level, op)) {
            advance();
            chain->items.push_back(parseBinary(level + 1));
        }
        return chain;
    }
    const int line = tok_.line;
    advance();
    ExprPtr right = parseBinary(level + 1);
    Op more;
    // A lone operator becomes a BinaryExpr. A further operator of the same level makes a chain,
    // and so does a single "<<" whose left side is assignable. op must keep the first operator,
    // hence the separate variable.
    if (!binaryOp(tok_, level, more) && !(op == Op::Shl && left->isLvalue())) {
        auto b = make<BinaryExpr>(line);
        b->op = op;
        b->left = std::move(left);
        b->right = std::move(right);
        return b;
    }
    // The chain is flat and read left to right: a - b + c has first a and rest (Sub, b), (Add, c).
    // lines[i] is the line of the operator in rest[i].
    auto chain = make<BinaryChain>(line);
    chain->first = std::move(left);
    chain->lines.push_back(line);
    chain->rest.emplace_back(op, std::move(right));
    while (binaryOp(tok_, level, op)) {
        chain->lines.push_back(tok_.line);
        advance();
        chain->rest.emplace_back(op, parseBinary(level + 1));
    }
    return chain;
}

ExprPtr Parser::parseUnary()
{
    Op op;
    const Token& t = tok_;
    if (t.type == Tok::Punct && (t.text == "-" || t.text == "+" || t.text == "~" || t.text == "!")) {
        // t refers to tok_, so the operator must be read before advance replaces it.
        op = t.text == "-" ? Op::Neg : t.text == "+" ? Op::Plus : t.text == "~" ? Op::BitNot : Op::Not;
        Nest n(*this);
        auto u = make<UnaryExpr>(tok_.line);
        advance();
        u->op = op;
        u->operand = parseUnary();
        return u;
    }
    if (t.is("++") || t.is("--")) {
        // Copied because the error below needs the operator's text and line after the operand has
        // been consumed.
        const Token opTok = tok_;
        Nest n(*this);
        advance();
        auto u = make<IncDecExpr>(opTok.line);
        u->delta = opTok.text == "++" ? 1 : -1;
        u->target = parseUnary();
        u->local = u->target->localSlot();
        if (!u->target->isLvalue())
            scanner_.error(opTok.line, "unexpected '" + opTok.text + "'");
        return u;
    }
    return parsePostfix();
}

// Expects tok_ on "(". Calls by name are also listed in the current Scope, where parseLambda later
// fills in their slot.
ExprPtr Parser::finishCall(std::unique_ptr<CallExpr> call)
{
    Nest n(*this);
    expect("(");
    if (!at(")")) {
        for (;;) {
            call->args.push_back(parseAssign());
            if (!accept(","))
                break;
        }
    }
    expect(")");
    if (call->callee == CallExpr::Name)
        scope_->calls.push_back(call.get());
    return call;
}

// Applies suffixes in a loop, each wrapping the tree built so far. With allowCalls false, "(" and
// "!" after the primary are left for the caller.
ExprPtr Parser::parsePostfix(bool allowCalls)
{
    const std::size_t begin = tok_.begin;
    ExprPtr e = parsePrimary();
    // Each link deepens the tree without recursing here, so the loop counts depth_ by hand and
    // restores it once the chain ends.
    const int saved = depth_;
    for (;;) {
        const int line = tok_.line;
        if (at("[")) {
            if (++depth_ > limits::kSyntaxNesting)
                error("nesting too deep");
            advance();
            if (accept("]")) {
                // An empty index is valid only as the target of "=", so anything else is refused
                // at once.
                if (!at("="))
                    expect("=");
                auto a = make<AppendExpr>(line);
                a->base = std::move(e);
                e = std::move(a);
                continue;
            }
            // One expression alone is an index; a "," or ":" makes a slice in which either bound
            // may be missing and stays null. colon records which separator was used.
            ExprPtr a, b;
            bool slice = false, colon = false;
            if (!at(",") && !at(":"))
                a = parseAssign();
            if (at(",") || at(":")) {
                slice = true;
                colon = at(":");
                advance();
                if (!at("]"))
                    b = parseAssign();
            }
            expect("]");
            if (slice) {
                auto s = make<SliceExpr>(line);
                s->base = std::move(e);
                s->a = std::move(a);
                s->b = std::move(b);
                s->colon = colon;
                e = std::move(s);
            } else {
                auto x = make<IndexExpr>(line);
                x->base = std::move(e);
                x->index = std::move(a);
                e = std::move(x);
            }
        } else if (at(".")) {
            if (++depth_ > limits::kSyntaxNesting)
                error("nesting too deep");
            advance();
            std::string n = name();
            if (allowCalls && at("(")) {
                auto c = make<CallExpr>(line);
                c->callee = CallExpr::Method;
                c->key = Value::string(n);
                c->name = std::move(n);
                c->base = std::move(e);
                e = finishCall(std::move(c));
            } else {
                auto x = make<IndexExpr>(line);
                x->base = std::move(e);
                x->key = Value::string(n);
                e = std::move(x);
            }
        } else if (allowCalls && at("(")) {
            if (++depth_ > limits::kSyntaxNesting)
                error("nesting too deep");
            auto c = make<CallExpr>(line);
            // Must be taken before "(" is consumed, while prevEnd_ still marks the end of the
            // callee; t[i](3) gets the name "t[i]".
            c->name = sourceText(begin, prevEnd_);
            // Calling an indexed value becomes a method call on its base, so the IndexExpr is
            // taken apart. Its key is set for a case like (a.b)(1), where the parentheses hide the
            // call from the "." branch.
            if (auto* x = dynamic_cast<IndexExpr*>(e.get())) {
                c->callee = CallExpr::Method;
                c->base = std::move(x->base);
                c->keyExpr = std::move(x->index);
                c->key = x->key;
            } else {
                c->callee = CallExpr::Dynamic;
                c->base = std::move(e);
            }
            e = finishCall(std::move(c));
        } else if (allowCalls && at("!") && dynamic_cast<CallExpr*>(e.get()) &&
                   !static_cast<CallExpr*>(e.get())->inst) {
            if (++depth_ > limits::kSyntaxNesting)
                error("nesting too deep");
            advance();
            // Calls are off so that in f(1)!a.b(2) the operand is a.b and "(2)" calls the result.
            // parsePrimary still takes a direct name(...) as the operand.
            static_cast<CallExpr*>(e.get())->inst = parsePostfix(false);
        } else if (at("++") || at("--")) {
            if (!e->isLvalue())
                unexpected();
            auto u = make<IncDecExpr>(line);
            u->delta = at("++") ? 1 : -1;
            u->prefix = false;
            u->target = std::move(e);
            u->local = u->target->localSlot();
            e = std::move(u);
            advance();
        } else
            break;
    }
    depth_ = saved;
    return e;
}

ExprPtr Parser::parsePrimary()
{
    const int line = tok_.line;
    switch (tok_.type) {
    case Tok::Int: {
        auto l = make<Literal>(line);
        l->value = Value(tok_.ival);
        advance();
        return l;
    }
    case Tok::Double: {
        auto l = make<Literal>(line);
        l->value = Value(tok_.dval);
        advance();
        return l;
    }
    case Tok::String: {
        auto l = make<Literal>(line);
        l->value = Value::string(tok_.text);
        advance();
        return l;
    }
    case Tok::Name: {
        std::string n = name();
        // A called name takes no slot by itself; only a plain mention does, which is what lets
        // parseLambda tell locals from other functions.
        if (at("(")) {
            auto c = make<CallExpr>(line);
            c->callee = CallExpr::Name;
            c->key = Value::string(n);
            c->name = std::move(n);
            return finishCall(std::move(c));
        }
        auto r = make<LocalRef>(line);
        r->slot = slotOf(n);
        return r;
    }
    case Tok::Keyword:
        if (accept("void"))
            return make<Literal>(line);
        if (accept("self"))
            return make<SelfRef>(line);
        unexpected();
    case Tok::Punct:
        break;
    case Tok::End:
        unexpected();
    }
    if (at(".") || at(":")) {
        const bool global = at(":");
        advance();
        std::string n = name();
        if (at("(")) {
            auto c = make<CallExpr>(line);
            c->callee = global ? CallExpr::Global : CallExpr::Instance;
            c->key = Value::string(n);
            c->name = std::move(n);
            return finishCall(std::move(c));
        }
        if (global) {
            auto r = make<GlobalRef>(line);
            r->name = std::move(n);
            return r;
        }
        auto r = make<InstanceRef>(line);
        r->key = Value::string(n);
        return r;
    }
    if (at("(")) {
        Nest n(*this);
        advance();
        // Returns the inner node with no wrapper, so a parenthesised assignable expression stays
        // assignable.
        ExprPtr e = parseAssign();
        expect(")");
        return e;
    }
    if (at("[")) {
        Nest n(*this);
        advance();
        auto a = make<ArrayLit>(line);
        if (!at("]")) {
            for (;;) {
                // A comma must be followed by another item, so a trailing comma is an error.
                a->items.push_back(parseAssign());
                if (!accept(","))
                    break;
            }
        }
        expect("]");
        return a;
    }
    if (at("{")) {
        Nest n(*this);
        advance();
        auto m = make<MapLit>(line);
        if (!at("}")) {
            for (;;) {
                // keys and values grow together, so equal indexes form a pair; repeated keys are
                // kept here.
                m->keys.push_back(parseAssign());
                expect(":");
                m->values.push_back(parseAssign());
                if (!accept(","))
                    break;
            }
        }
        expect("}");
        return m;
    }
    if (at("@")) {
        Nest n(*this);
        advance();
        if (!at("("))
            expect("(");
        auto l = make<LambdaLit>(line);
        l->proto = parseLambda(scanner_.file());
        return l;
    }
    unexpected();
}

// Returns the code attached to the lambda, or parses it from the stored text and attaches it, so
// later calls return at once. The reference stays valid while something still shares ownership of
// that code.
const FunctionCode& codeOf(const LambdaData& lambda)
{
    if (lambda.code)
        return *lambda.code;
    // Everything before the body sits on one line, matching lambda.line, which is the line of the
    // opening brace. Text after the body's first newline thus counts as lambda.line + 1.
    const std::string text = "(" + lambda.paramsText() + ") {" + lambda.body + "}";
    if (text.size() > 4 * limits::kScriptBytes)
        fault("script too large");
    thread_local std::unordered_map<std::string, std::shared_ptr<const FunctionCode>> cache;
    std::string key = lambda.file + '\0' + std::to_string(lambda.line) + '\0' + text;
    auto it = cache.find(key);
    if (it == cache.end()) {
        // A parse error leaves by exception before the cache changes, so failed text is parsed
        // again next time.
        Parser p(text, lambda.file, lambda.line);
        auto code = p.parseFunctionText();
        // Bounds the cache by emptying it at 256 entries. Lambdas that already hold their code
        // keep it alive through the shared pointer.
        if (cache.size() >= 256)
            cache.clear();
        it = cache.emplace(std::move(key), std::move(code)).first;
    }
    lambda.code = it->second;
    return *lambda.code;
}

} // namespace esc
