#pragma once
// Recursive-descent parser from script text to the tree of ast.h.

#include "esc/ast.h"
#include "esc/scanner.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace esc {

class Parser {
public:
    Parser(std::string_view source, std::string file, int firstLine = 1);

    // A script file: definitions "name(params) { body }", each as a lambda value.
    std::vector<std::pair<std::string, Value>> parseFile();
    // "(params) { body }" alone: the parsed form of a lambda rebuilt from its text.
    std::shared_ptr<const FunctionCode> parseFunctionText();

private:
    struct Scope {
        std::unordered_map<std::string, int> slots;
        std::vector<CallExpr*> calls;   // name calls, resolved to locals at the end
        int loops = 0;
        int breakables = 0;
    };
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser);
        ~Nest() { --p.depth_; }
    };

    void advance();
    const Token& peek();
    bool at(std::string_view p) const { return tok_.is(p); }
    bool accept(std::string_view p);
    void expect(std::string_view p);
    [[noreturn]] void unexpected() const;
    [[noreturn]] void error(std::string text) const { scanner_.error(tok_.line, std::move(text)); }
    std::string name();
    int slotOf(const std::string& name);

    Value parseLambda(std::string_view file);
    StmtPtr parseStatement();
    StmtPtr parseBlockBody(int line);
    ExprPtr parseAssign();
    ExprPtr parseCond();
    ExprPtr parseBinary(int level);
    ExprPtr parseUnary();
    ExprPtr parsePostfix(bool allowCalls = true);
    ExprPtr parsePrimary();
    ExprPtr finishCall(std::unique_ptr<CallExpr> call);
    std::string sourceText(std::size_t begin, std::size_t end) const;

    Scanner scanner_;
    Token tok_;
    Token next_;
    bool hasNext_ = false;
    std::size_t prevEnd_ = 0;
    int depth_ = 0;
    Scope* scope_ = nullptr;
};

// The parsed form of a lambda, from its text when it has none yet (cached by text).
const FunctionCode& codeOf(const LambdaData& lambda);

} // namespace esc
