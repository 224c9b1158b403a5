// Reading the Word document model from JSON: keys, defaults and the strict types.
#include <gtest/gtest.h>

#include "documents/docx_model.h"
#include "json/json.h"

namespace {

using documents::Doc;

// Decodes JSON text into a Doc and checks each member it fills, down to runs inside table cells.
// Unknown keys are passed over, missing or null members keep their defaults, and a wrong type
// anywhere makes decode return false. The reader judges types, not ranges: the negative h and
// width come through unchanged, and the document writers deal with them later.
TEST(DocxModel, ReadsEveryField) {
  Doc doc;
  ASSERT_TRUE(json::decode(R"({"title":"כותרת","credit":"Tolvik","extra":{"x":[1]},"blocks":[
      {"t":"p","runs":[{"text":"a\nb","b":true,"color":"FF0000","size":14},
                       {"img":"data:image/png;base64,AAAA","w":50,"h":-1}],
       "align":"center","space":4,"keep":true},
      {"t":"table","rows":[[{"paras":[[{"text":"c"}],[]],"shade":"EEEEEE"}],[]],
       "head":true,"widths":[30,-2],"height":20,"border":"dashed","keep":true,"center":true}]})",
                           doc));
  EXPECT_EQ(doc.title, "כותרת");
  EXPECT_EQ(doc.credit, "Tolvik");
  ASSERT_EQ(doc.blocks.size(), 2u);
  const auto& p = doc.blocks[0];
  EXPECT_EQ(p.t, "p");
  EXPECT_EQ(p.align, "center");
  EXPECT_EQ(p.space, 4);
  EXPECT_TRUE(p.keep);
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_EQ(p.runs[0].text, "a\nb");
  EXPECT_TRUE(p.runs[0].b);
  EXPECT_EQ(p.runs[0].color, "FF0000");
  EXPECT_EQ(p.runs[0].size, 14);
  EXPECT_EQ(p.runs[1].img, "data:image/png;base64,AAAA");
  EXPECT_EQ(p.runs[1].w, 50);
  EXPECT_EQ(p.runs[1].h, -1);
  const auto& t = doc.blocks[1];
  ASSERT_EQ(t.rows.size(), 2u);
  ASSERT_EQ(t.rows[0].size(), 1u);
  // An empty row or paragraph keeps its place in the list instead of being dropped.
  EXPECT_TRUE(t.rows[1].empty());
  ASSERT_EQ(t.rows[0][0].paras.size(), 2u);
  EXPECT_EQ(t.rows[0][0].paras[0][0].text, "c");
  EXPECT_TRUE(t.rows[0][0].paras[1].empty());
  EXPECT_EQ(t.rows[0][0].shade, "EEEEEE");
  EXPECT_TRUE(t.head);
  EXPECT_EQ(t.widths, (std::vector<int64_t>{30, -2}));
  EXPECT_EQ(t.height, 20);
  EXPECT_EQ(t.border, "dashed");
  EXPECT_TRUE(t.center);
}

// Upper-case and mixed-case keys reach the same members, and null counts as absent for text,
// numbers and lists alike.
TEST(DocxModel, KeysIgnoreLetterCaseAndAbsentOrNullMembersStayEmpty) {
  Doc doc;
  ASSERT_TRUE(json::decode(R"({"TITLE":"t","Credit":null,"Blocks":[{"T":"h1","RUNS":[{"Text":"x","Size":null}],
      "align":null,"widths":null}]})", doc));
  EXPECT_EQ(doc.title, "t");
  EXPECT_EQ(doc.credit, "");
  ASSERT_EQ(doc.blocks.size(), 1u);
  EXPECT_EQ(doc.blocks[0].t, "h1");
  ASSERT_EQ(doc.blocks[0].runs.size(), 1u);
  EXPECT_EQ(doc.blocks[0].runs[0].text, "x");
  EXPECT_EQ(doc.blocks[0].runs[0].size, 0);
  EXPECT_EQ(doc.blocks[0].runs[0].w, 0);
  EXPECT_FALSE(doc.blocks[0].runs[0].b);
  EXPECT_TRUE(doc.blocks[0].widths.empty());
  EXPECT_FALSE(doc.blocks[0].keep);

  Doc empty;
  // A bare null is accepted as a whole document and leaves the Doc as it was, just as an empty
  // object does.
  EXPECT_TRUE(json::decode("null", empty));
  EXPECT_TRUE(json::decode("{}", empty));
  EXPECT_TRUE(empty.blocks.empty());
}

// Nothing is converted: 1.5 is not rounded and "80" is not parsed as a number. One bad member deep
// in a block is enough to fail the read. The last two bodies fail at the outer level, with a list
// where an object belongs and with a missing closing brace.
TEST(DocxModel, AMemberOfTheWrongTypeFailsTheWholeRead) {
  const char* bodies[] = {
      R"({"blocks":[{"t":"p","runs":[{"text":"x","size":1.5}]}]})",   // a fraction for a whole number
      R"({"blocks":[{"t":"p","runs":[{"img":"x","w":"80"}]}]})",      // text for a number
      R"({"blocks":{"t":"p"}})",                                      // an object for a list
      R"({"blocks":[{"t":"p","runs":"text"}]})",                      // text for a list
      R"({"blocks":[{"t":"table","rows":[[{"paras":[{"text":"x"}]}]]}]})",  // a run for a paragraph
      R"({"blocks":[{"t":"table","head":"yes"}]})",                   // text for true/false
      R"({"blocks":[{"t":"table","widths":[50.5]}]})",
      R"({"title":7})",
      R"({"blocks":[{"t":1}]})",
      R"([])",
      R"({"title":"x")",
  };
  for (const char* body : bodies) {
    Doc doc;
    EXPECT_FALSE(json::decode(body, doc)) << body;
  }
}

}  // namespace
