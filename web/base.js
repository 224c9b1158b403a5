var TOKEN = "__TOKEN__";
var Base = {};
