#pragma once
// What Chinese-speaking authors choose as passwords and passphrases, and what a guesser therefore
// tries first: given to the strength estimator as words it counts for little (passphrase_strength.cpp).
// Its own English dictionary, names, dates and keyboard walks it already knows; these are what it
// does not: pinyin words, names and sayings, the numbers that spell words when read aloud, and the
// lines everyone learns by heart, in characters and in pinyin.

namespace tessomar_standin::cloud {

// Ends with a null, as the estimator takes its words.
inline constexpr const char* kCommonPassphraseWords[] = {
    // Pinyin words and sayings.
    "woaini", "aini", "woaiwojia", "wohenaini", "yongyuanaini", "woxihuanni", "laopo", "laogong", "baobei",
    "qinaide", "xiaobao", "xiaoxiao", "tiantian", "nihao", "nihaoma", "mima", "wodemima", "zhongguo",
    "zhonghua", "zhongguoren", "beijing", "shanghai", "tianjin", "chongqing", "shenzhen", "guangzhou",
    "hangzhou", "nanjing", "wuhan", "chengdu", "xianggang", "taiwan", "kuaile", "xingfu", "pingan",
    "shengrikuaile", "jiayou", "mama", "baba", "wojia", "yishengyishi", "tianchangdijiu", "yixinyiyi",
    "haohaoxuexi", "tiantianxiangshang", "weirenminfuwu", "wanshiruyi", "xinxiangshicheng", "gongxifacai",
    "suisuipingan", "zhizizhishou", "yuzixielao", "haikushilan", "meinv", "shuaige", "gege", "jiejie",
    "didi", "meimei", "pengyou", "xiaoming", "xiaohong", "xiaolong", "long", "qq", "woshishui",
    // Pinyin names: the commonest full names, and the commonest surnames.
    "zhangwei", "wangwei", "wangfang", "liwei", "wangxiuying", "lixiuying", "lina", "zhangxiuying",
    "liuwei", "zhangmin", "lijing", "zhangli", "wangjing", "wanglei", "lijun", "liqiang", "zhangjing",
    "wangli", "zhangyong", "wangyong", "liuyang", "wangjun", "zhangjun", "zhangjie", "lijie", "wangtao",
    "zhangtao", "liming", "wangming", "zhangyan", "liyan", "wangyan", "chenjie", "chenjing", "liuxin",
    "yangyang", "zhaolei", "zhangsan", "lisi", "wangwu", "zhaoliu", "zhang", "wang", "liu", "chen",
    "yang", "huang", "zhao", "zhou", "sun", "zhu", "guo", "gao", "lin", "luo", "zheng", "liang", "xie",
    "song", "tang", "han", "feng", "deng", "cao", "peng", "zeng", "xiao", "tian", "dong", "pan", "yuan",
    "cai", "jiang", "cheng", "wei", "ding", "ren", "yao", "shen", "zhong", "cui", "fan", "jin", "shi",
    "liao", "xia", "fang", "bai", "zou", "meng", "xiong", "qin", "qiu", "hou", "xue", "yan", "duan",
    // Numbers read aloud as words (520 "I love you", 1314 "for a lifetime"), lucky numbers and
    // patterns of the number pad.
    "520", "521", "1314", "5201314", "1314520", "201314", "52013", "584520", "3344", "7758258", "9420",
    "168", "888", "666", "8888", "6666", "88888888", "66666666", "147258369", "159357", "741852963",
    "147258", "258369", "123321", "112233", "19491001", "9527",
    // Lines everyone learns by heart, in characters and in pinyin.
    "床前明月光", "chuangqianmingyueguang", "疑是地上霜", "yishidishangshuang", "举头望明月", "jutouwangmingyue",
    "低头思故乡", "ditousiguxiang", "白日依山尽", "bairiyishanjin", "黄河入海流", "huangheruhailiu",
    "欲穷千里目", "yuqiongqianlimu", "更上一层楼", "gengshangyicenglou", "春眠不觉晓", "chunmianbujuexiao",
    "处处闻啼鸟", "chuchuwentiniao", "夜来风雨声", "yelaifengyusheng", "花落知多少", "hualuozhiduoshao",
    "锄禾日当午", "chuheridangwu", "汗滴禾下土", "handihexiatu", "谁知盘中餐", "shuizhipanzhongcan",
    "粒粒皆辛苦", "lilijiexinku", "离离原上草", "liliyuanshangcao", "一岁一枯荣", "yisuiyikurong",
    "海内存知己", "haineicunzhiji", "天涯若比邻", "tianyaruobilin", "但愿人长久", "danyuanrenchangjiu",
    "千里共婵娟", "qianligongchanjuan", "海上生明月", "haishangshengmingyue", "天涯共此时", "tianyagongcishi",
    "落霞与孤鹜齐飞", "luoxiayuguwuqifei", "秋水共长天一色", "qiushuigongchangtianyise", "会当凌绝顶",
    "huidanglingjueding", "一览众山小", "yilanzhongshanxiao", "两个黄鹂鸣翠柳", "lianggehuanglimingcuiliu",
    "一行白鹭上青天", "yihangbailushangqingtian", "飞流直下三千尺", "feiliuzhixiasanqianchi", "疑是银河落九天",
    "yishiyinheluojiutian", "人生自古谁无死", "renshengzigushuiwusi", "留取丹心照汗青", "liuqudanxinzhaohanqing",
    "明月几时有", "mingyuejishiyou", "把酒问青天", "bajiuwenqingtian", "大江东去", "dajiangdongqu",
    "人之初", "renzhichu", "性本善", "xingbenshan", "性相近", "xingxiangjin", "习相远", "xixiangyuan",
    // The opening of the Thousand Character Classic.
    "天地玄黄", "tiandixuanhuang", "宇宙洪荒", "yuzhouhonghuang", "日月盈昃", "riyueyingze", "辰宿列张",
    "chenxiuliezhang", "寒来暑往", "hanlaishuwang", "秋收冬藏", "qiushoudongcang", "闰余成岁", "runyuchengsui",
    "律吕调阳", "lvlvtiaoyang", "云腾致雨", "yuntengzhiyu", "露结为霜", "lujieweishuang",
    // Sayings in characters.
    "我爱你", "我爱你中国", "一生一世", "天长地久", "一心一意", "好好学习", "天天向上", "为人民服务",
    "中华人民共和国", "万事如意", "心想事成", "恭喜发财", "岁岁平安", "生日快乐", "永远爱你", "执子之手",
    "与子偕老", "海枯石烂", "密码", "你好",
    nullptr,
};

}  // namespace tessomar_standin::cloud
